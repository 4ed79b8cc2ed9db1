/*
 * Copies the console's text into one glyph model, a textured quad per character, on every Update
 * while a console is set. Build creates the model, Rebuild gives it storage for the largest number
 * of glyphs, and Update writes nothing until both have happened. Update holds the console's lock
 * while it picks the text for each row, cuts it to the line buffer and passes it to LayOut, which
 * appends quads and returns the running count. That count finally sets how much of the model is
 * used.
 */
#include "gui/cConsoleView.h"

#include "base/cMemoryPool.h"
#include "core/cCommand.h"
#include "core/cConsole.h"
#include "core/cInterpreter.h"
#include "render/cModel.h"

#include <cstring>
#include <mutex>

namespace
{

enum ConsoleViewCommand
{
    kFontSize = 0,
    kColors = 1,
    kBlinkDelay = 2,
};

using Vertex = VertexDiffuseTex1;

// At the default width of 16, characters start 11.2 apart.
const float kPitch = 0.7f; // characters advance by this part of their width and overlap

// the text cut into the line buffer
int Cut(const cString& text, char* buffer)
{
    int length = text.GetLength();
    // The buffer needs kLineBuffer + 1 bytes, since the closing zero comes after the last
    // character kept.
    if (length > cConsoleView::kLineBuffer) length = cConsoleView::kLineBuffer;
    std::memcpy(buffer, text.CStr(), size_t(length));
    buffer[length] = 0;
    return length;
}

} // namespace

cConsoleView::cConsoleView()
    : glyphModel(nullptr), console(nullptr), lines(5), charWidth(16), charHeight(24), blinkTimer(0),
      blinkDelay(0.5f), topColor(0x00808080), bottomColor(0xFFFFFFFF)
{
    SetStyle("ConsoleView");
    type = "CONSOLEVIEW";
    SetName("ConsoleView");
    SetKey(3500);
    SetVisible(false);
}

// Needs the type name set in the constructor. Once the type is registered, further calls do
// nothing.
void cConsoleView::RegisterCommands()
{
    cInterpreter* interpreter = cInterpreter::Get();
    if (!interpreter || interpreter->IsTypeRegistered(type)) return;
    interpreter->AddCommand(this, kFontSize, "fontsize 16 24");
    interpreter->AddCommand(this, kColors, "colors 00808080 FFFFFFFF");
    interpreter->AddCommand(this, kBlinkDelay, "blinkdelay 0.5");
}

// A missing argument leaves its value unchanged, so "fontsize 20" sets the width and keeps the
// height.
void cConsoleView::OnCommand(cCommand* command)
{
    auto argument = [command](int i)
    { return i < command->GetArgumentCount() ? command->GetArgument(i) : nullptr; };
    switch (command->GetId())
    {
    case kFontSize:
        if (argument(0)) charWidth = argument(0)->GetFloat();
        if (argument(1)) charHeight = argument(1)->GetFloat();
        break;
    case kColors:
        if (argument(0)) topColor = uint32_t(argument(0)->GetInt());
        if (argument(1)) bottomColor = uint32_t(argument(1)->GetInt());
        break;
    case kBlinkDelay:
        if (argument(0)) blinkDelay = argument(0)->GetFloat();
        // Written as a negation so that a NaN is caught too. With a delay of 0 or less, the loop
        // in Update that subtracts it would not end.
        if (!(blinkDelay >= 0.01f)) blinkDelay = 0.01f;
        break;
    default:
        break;
    }
    MarkDirty();
}

void cConsoleView::SetConsole(cConsole* newConsole)
{
    console = newConsole;
    MarkDirty();
}

// Commands are registered before the built test, so a repeated call can still register them if
// there was no interpreter earlier. The model is created once.
void cConsoleView::Build()
{
    RegisterCommands();
    if (built) return;
    glyphModel = NEW cModel;
    glyphModel->SetVertexFormat(VERTEX_XYZ_DIFFUSE_TEX1);
    glyphModel->SetMaterial("SYSTEM/blendedgui");
    cTexture* font = FindTexture("fonts/system");
    for (int slot = 0; slot < glyphModel->GetSlotCount(); slot++)
        glyphModel->SetSlotTexture(slot, font, 0);
    AddModel(glyphModel);
    built = true;
    MarkDirty();
}

// Reserves the full size once, 8192 vertices and 12288 indices, so that Update never has to grow
// it. Vertex numbers up to 8191 fit the 16-bit indices; a larger kMaxGlyphs must keep that true.
void cConsoleView::Rebuild()
{
    if (glyphModel)
    {
        if (glyphModel->GetAllocatedVertexBytes() < 4 * kMaxGlyphs * int(sizeof(Vertex)))
            glyphModel->ResizeVertices(4 * kMaxGlyphs);
        if (glyphModel->GetAllocatedIndexBytes(0) < 6 * kMaxGlyphs * int(sizeof(uint16_t)))
            glyphModel->ResizeIndices(0, 6 * kMaxGlyphs);
    }
    cInterfaceObject::Rebuild();
}

int cConsoleView::LayOut(const char* line, int length, int row, int glyphs)
{
    // A line that does not fit is left out whole, and shorter lines after it may still be drawn.
    // This can happen: 17 full lines of 259 characters make 4403 glyphs, more than the 2048
    // reserved.
    if (length == 0 || glyphs + length >= kMaxGlyphs) return glyphs;
    Vertex* vertices = reinterpret_cast<Vertex*>(glyphModel->GetVertexData());
    uint16_t* indices = reinterpret_cast<uint16_t*>(glyphModel->GetIndexData(0));
    for (int j = 0; j < length; j++, glyphs++)
    {
        // Read as an unsigned byte, since a negative char would give texture coordinates outside
        // the font.
        unsigned b = uint8_t(line[j]);
        // The font texture is a grid of 16 by 16 cells in character code order: "A" is 65, so
        // column 1 and row 4, u 0.0625 and v 0.25.
        float u = float(b % 16) / 16, v = float(b / 16) / 16;
        float left = float(j) * charWidth * kPitch, top = float(row) * charHeight;
        Vertex* quad = vertices + 4 * glyphs;
        quad[0] = {left, top, 0, topColor, u, v};
        quad[1] = {left + charWidth, top, 0, topColor, u + 1.0f / 16, v};
        quad[2] = {left, top + charHeight, 0, bottomColor, u, v + 1.0f / 16};
        quad[3] = {left + charWidth, top + charHeight, 0, bottomColor, u + 1.0f / 16, v + 1.0f / 16};
        uint16_t base = uint16_t(4 * glyphs);
        uint16_t* at = indices + 6 * glyphs;
        // Two triangles that share the diagonal between corners 1 and 2, both with the same
        // winding.
        const uint16_t order[6] = {0, 1, 2, 3, 2, 1};
        for (int k = 0; k < 6; k++)
            at[k] = uint16_t(base + order[k]);
    }
    return glyphs;
}

void cConsoleView::Update(float step, float dt)
{
    if (glyphModel) glyphModel->EnsureSlots(1);
    blinkTimer += step;
    // Takes off whole periods, so a long step still leaves the timer within one period.
    while (blinkTimer > blinkDelay)
        blinkTimer -= blinkDelay;

    // Update can come before Build or Rebuild, and LayOut writes without checking the allocated
    // size, so the size is tested here.
    bool storage = glyphModel &&
                   glyphModel->GetAllocatedVertexBytes() >= 4 * kMaxGlyphs * int(sizeof(Vertex)) &&
                   glyphModel->GetAllocatedIndexBytes(0) >= 6 * kMaxGlyphs * int(sizeof(uint16_t));
    if (console && storage)
    {
        // the job thread logs at any time: the ring and the input line are read under the console's lock
        std::lock_guard<std::recursive_mutex> hold(console->GetLock());
        bool open = console->IsOpen();
        lines = open ? 17 : 4;
        SetVisible(open);
        int size = console->GetSize();
        int glyphs = 0;
        char buffer[kLineBuffer + 1];
        for (int i = 0; i < lines; i++)
        {
            cString text;
            // The bottom row of an open console is the prompt, which leaves 16 rows for the log.
            if (open && i == lines - 1)
            {
                cInterpreter* interpreter = cInterpreter::Get();
                if (interpreter)
                    text = interpreter->GetCurrentModuleName() + "[" + interpreter->GetCurrentModuleType() +
                           "]>";
                text += console->GetInputLine().CStr();
                // The cursor shows in the first half of each period: with a delay of 0.5, while
                // the timer is below 0.25.
                if (blinkTimer < blinkDelay / 2) text += "_";
            }
            else
            {
                // entry n back from the newest write position; the 16 newest with the oldest at the top
                int back = open ? lines - i - 1 : lines - i;
                // While open, row 0 asks for entry 16 and row 15 for entry 1. With fewer entries
                // the upper rows stay blank, so the newest line is always just above the prompt.
                cConsole::cEntry entry;
                if (size > 0 && back <= size && console->GetEntry(back, entry))
                    text = cConsole::FormatLine(entry.message, entry.level, entry.name, entry.type);
            }
            int length = Cut(text, buffer);
            glyphs = LayOut(buffer, length, i, glyphs);
        }
        // Quads left from a longer text stay in the buffers but lie beyond these counts.
        glyphModel->SetVertexCount(4 * glyphs, false);
        glyphModel->SetIndexCount(0, 6 * glyphs, false);
    }
    cInterfaceObject::Update(step, dt);
}
