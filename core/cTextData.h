// One language text: its id (the name) and the text as stored in the language file. The interpreter
// keeps and owns them; GetText looks them up. Nothing here reads files.
#pragma once

#include "base/cSearchable.h"
#include "base/cString.h"

class cTextData : public cSearchable
{
public:
    cTextData(const cString& id, const cString& text);

    const cString& GetText() const { return text; }

private:
    cString text; // bytes as stored, in the character set of the game's fonts
};

// the text for the id, or the empty text; a missing id is logged, an empty one is not
cString GetText(const cString& id);
