// One command line cut into its name and arguments, and the registered form of a command or a named
// constant (owner type, name, id, defaults). Every line-based text of the engine is tokenized here.
// It does not look commands up or run them: that is the interpreter's work.
#pragma once

#include "base/cArray.h"
#include "base/cSearchable.h"
#include "base/cString.h"

class cModule;

class cCommand : public cSearchable
{
public:
    // One word of a line, read three ways at once; the readings may later take a constant's value.
    class cArgument
    {
    public:
        void Set(const cString& text); // text, decimal float and hexadecimal integer readings
        cString GetString() const { return text; }
        const cString& GetText() const { return text; }
        float GetFloat() const { return floatValue; }
        int GetInt() const { return intValue; }
        int GetWhole() const; // the decimal reading toward zero, held within an int; NaN reads as 0
        bool GetBool() const { return floatValue != 0.0f; }
        void ResolveConstant(cModule* module); // the constant of this text for the module's type, if any

        static float ReadFloat(const char* text); // decimal only, "." as the point, no hex, inf or nan
        static int ReadHex(const char* text);     // base 16, optional 0x, 32 bits, saturating, minus negates

    private:
        cString text;         // as it stood in the line, quotes removed
        float floatValue = 0; // the decimal reading
        int intValue = 0;     // the hexadecimal reading
    };

    cCommand();
    ~cCommand() override;

    void Parse(const cString& owner, int id, const cString& line, bool system);
    void Parse(const cString& owner, int id, const char* line, bool system);
    void ApplySignature(const cCommand* registered); // copies the identity, appends missing defaults
    void ClearArguments();

    int GetArgumentCount() const { return arguments.GetCount(); }
    cArgument* GetArgument(int i) const { return arguments[i]; } // i below the count
    int GetId() const { return id; }
    void SetId(int value) { id = value; }
    cString GetName() const { return name; }
    const cString& GetCommandName() const { return name; } // the same without a copy
    const cString& GetOwner() const { return owner; }
    void SetOwner(const cString& value) { owner = value; }
    bool IsSystem() const { return system; }

private:
    bool system;                  // registered under "SYSTEM"
    int id;                       // the owner's number for the command, or a constant's value
    cString owner;                // type keyword of the registering module type, "SYSTEM" or "Job"
    cString name;                 // first word of the line; "<NULL>" while a parsed line has none
    cArray<cArgument*> arguments; // owned
};
