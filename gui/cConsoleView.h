// The console on screen: while the console is open, its 16 newest log lines and below them the prompt with
// the input line and a blinking cursor, drawn with the font texture "fonts/system" at a fixed pitch. Keys
// reach the console, not the view; the view only shows what the console holds.
#pragma once

#include "gui/cInterfaceObject.h"

#include <cstdint>

class cConsole;
class cModel;

class cConsoleView : public cInterfaceObject
{
public:
    static constexpr int kMaxGlyphs = 2048;
    static constexpr int kLineBuffer = 259; // characters of one shown line; longer ones are cut

    cConsoleView();

    void OnCommand(cCommand* command) override; // "fontsize", "colors", "blinkdelay"
    void Update(float step, float dt) override; // lays out the lines
    void RegisterCommands() override;
    void Build() override;
    void Rebuild() override; // the glyph storage

    void SetConsole(cConsole* newConsole);
    cConsole* GetConsole() const { return console; }
    cModel* GetGlyphModel() const { return glyphModel; }
    int GetLineCount() const { return lines; }
    float GetBlinkDelay() const { return blinkDelay; }
    float GetCharWidth() const { return charWidth; }
    float GetCharHeight() const { return charHeight; }
    uint32_t GetTopColor() const { return topColor; }
    uint32_t GetBottomColor() const { return bottomColor; }

private:
    int LayOut(const char* line, int length, int row, int glyphs); // the glyphs after this line

    cModel* glyphModel; // in the model list
    cConsole* console;  // not owned
    int lines;          // 17 while the console is open, 4 while closed
    float charWidth;
    float charHeight;
    float blinkTimer;
    float blinkDelay; // at least 0.01
    uint32_t topColor;
    uint32_t bottomColor;
};
