/*
 * Turns written grid properties into the plain values a grid is built from. The constructor
 * registers them under ids from kFirstProperty on; CommitProperty stores each in its field and
 * raises the rebuild flag, while lower ids belong to the plane and are passed to it.
 */
#include "editor/ceGrid.h"

#include "base/cMemoryPool.h"
#include "core/cProperty.h"

#include <cstdlib>

namespace
{
enum GridProperty
{
    kSize = ceGrid::kFirstProperty,
    kSpacing,
    kHighlightEvery,
    kColor,
    kColorHighlight,
};

uint32_t Hex(const cString& text)
{
    // Read as base 16, with or without a leading 0x: FF8000 gives 16744448, and a text without hex
    // digits gives 0.
    return uint32_t(std::strtoul(text.CStr(), nullptr, 16));
}
} // namespace

ceGrid::ceGrid()
{
    type = "GRID";
    RegisterCommands(); // the link commands under this type word
    RegisterProperty("Size", kSize, 0.0f, 0);
    RegisterProperty("Spacing", kSpacing, 0.0f, 0);
    RegisterProperty("HighlightEvery", kHighlightEvery, 0.0f, 0);
    RegisterStringProperty("Color", kColor, "", 0);
    RegisterStringProperty("ColorHighlight", kColorHighlight, "", 0);
}

cBody* ceGrid::Spawn(const cString& newName)
{
    ceGrid* body = NEW ceGrid();
    body->SetName(newName);
    return body;
}

void ceGrid::Init()
{
    JoinGroup("Helpers");
    cpPlane::Init();
}

void ceGrid::UpdateProperty(cProperty* property)
{
    if (property->GetId() < kFirstProperty) cpPlane::UpdateProperty(property);
}

void ceGrid::CommitProperty(cProperty* property)
{
    switch (property->GetId())
    {
    case kSize:
        grid.size = int(property->GetValue(0));
        break;
    case kSpacing:
        grid.spacing = property->GetValue(0);
        break;
    case kHighlightEvery:
        grid.highlightEvery = int(property->GetValue(0));
        break;
    case kColor:
        grid.color = Hex(property->GetText());
        break;
    case kColorHighlight:
        grid.colorHighlight = Hex(property->GetText());
        break;
    default:
        cpPlane::CommitProperty(property);
        return;
    }
    // The plane's own properties have returned above, so writing them causes no rebuild.
    grid.rebuild = true;
}
