// The base of every GUI widget: a scene node with a rectangle in the GUI space (1200 units high, x right,
// y down), input flags, a timed move, a style name and an event handler. Each input operation raises one
// event for the handler; which widget gets which input is the GUI root's decision, not the widget's.
#pragma once

#include "base/cString.h"
#include "gui/cEventHandler.h"
#include "render/cBody.h"

#include <cstdint>

class cTexture;

class cInterfaceObject : public cBody
{
public:
    cInterfaceObject();
    ~cInterfaceObject() override; // the models when built, then the body's subtree

    void OnCommand(cCommand* command) override; // none in the base
    void UpdateProperty(cProperty* property) override;
    void CommitProperty(cProperty* property) override;
    void Update(float step, float dt) override; // delay, timed move, then the body's
    // Rebuild when dirty, the position when synced, then the body's
    void UpdateTransform(const cMatrix4& parent, bool mark) override;

    virtual void RegisterCommands() {}
    virtual void RegisterProperties(); // "IPosition" and "Size"
    virtual void Build();              // creates the models once; the base only marks it built
    virtual void DestroyVisuals();     // deletes the models when built
    virtual void Rebuild();            // lays out the models; the base gives them the clip size when asked

    // input: each raises its event for the handler
    virtual void OnMouseMove(float mouseX, float mouseY);
    virtual void OnMouseEnter();
    virtual void OnMouseLeave();
    virtual void OnMouseDown(int button);
    virtual void OnMouseUp(int button);
    virtual void OnClick(int button);
    virtual void OnDoubleClick();
    virtual void OnDrag(float dx, float dy); // moves a draggable widget within its parent first
    virtual void OnDropOver(cInterfaceObject* dragged);
    virtual void OnDrop(cInterfaceObject* dragged);
    virtual void OnMouseWheel(int delta);
    virtual void OnKeyDown(int scanCode);
    virtual void OnKeyUp(int scanCode);
    virtual void OnChar(int code);

    // the widget under a point given in the parent's coordinates, or null
    cInterfaceObject* HitTest(float pointX, float pointY);
    void MoveTo(float targetX, float targetY, float seconds, float delay, int mode, bool freezeAtEnd);

    void SetPos(float newX, float newY);
    void SetSize(float newWidth, float newHeight);
    void SetRect(float newX, float newY, float newWidth, float newHeight);
    // the next transform lays the widget out again (every write of the mark comes here: while it is not set
    // and the position is not synced, the widget's pass is the body's own, which its parent may leave out)
    void MarkDirty()
    {
        dirty = true;
        SetTransformSkippable(false);
    }
    void SetEnabled(bool on);
    void SetFocus(bool on);
    void SetEventHandler(cEventHandler* handler) { eventHandler = handler; }
    void SetMouseTransparent(bool on) { mouseTransparent = on; }
    void SetPositionSync(bool on)
    {
        positionSync = on;
        if (on) SetTransformSkippable(false);
    }
    void SetFocusable(bool on) { focusable = on; }
    void SetDraggable(bool on) { draggable = on; }
    void SetClipModels(bool on) { clipModels = on; }
    void SetWidgetId(int id) { widgetId = id; }
    void SetStyle(const cString& text) { style = text; }
    void SetLinesRunDown(bool on) { linesRunDown = on; }
    void SetTooltipTitle(const cString& text, uint32_t top, uint32_t bottom);
    void SetTooltipText(const cString& text, uint32_t top, uint32_t bottom);

    bool IsEnabled() const { return enabled; }
    float GetX() const { return x; }
    float GetY() const { return y; }
    float GetWidth() const { return width; }
    float GetHeight() const { return height; }
    bool IsDirty() const { return dirty; }
    bool IsBuilt() const { return built; }
    bool IsFocusable() const { return focusable; }
    bool IsFocused() const { return focused; }
    bool IsMouseTransparent() const { return mouseTransparent; }
    bool IsDraggable() const { return draggable; }
    bool IsPositionSync() const { return positionSync; }
    bool AreLinesRunningDown() const { return linesRunDown; }
    bool IsMoving() const { return moveDuration != 0; }
    float GetMoveDelay() const { return moveDelay; }
    int GetWidgetId() const { return widgetId; }
    cEventHandler* GetEventHandler() const { return eventHandler; }
    const cString& GetStyle() const { return style; }
    const cString& GetTooltipTitle() const { return tooltipTitle; }
    const cString& GetTooltipText() const { return tooltipText; }
    uint32_t GetTooltipTitleColor(int which) const { return which ? tooltipTitleBottom : tooltipTitleTop; }
    uint32_t GetTooltipTextColor(int which) const { return which ? tooltipTextBottom : tooltipTextTop; }

    static float GetVirtualWidth(); // the GUI space's width; 0 without a screen
    // the texture of that name, loaded when missing; null when no file gave it a picture
    static cTexture* FindTexture(const cString& textureName);

protected:
    void Raise(int code, float a, float b, cInterfaceObject* c);

    bool enabled;
    float x, y;
    float width, height;
    float moveStartX, moveStartY;
    float moveTargetX, moveTargetY;
    int moveMode; // 1 eases out; any other value jumps to the target at the end
    float moveElapsed;
    float moveDuration; // 0: no move under way
    float moveDelay;
    bool clipModels;
    bool focusable;
    bool focused;
    bool mouseTransparent;
    bool draggable;
    bool built;
    int widgetId;
    cEventHandler* eventHandler; // not owned
    bool linesRunDown;
    cString style;
    cString tooltipTitle;
    uint32_t tooltipTitleTop, tooltipTitleBottom;
    cString tooltipText;
    uint32_t tooltipTextTop, tooltipTextBottom;
    bool freezeAtEnd;

private:
    bool dirty;        // set through MarkDirty only
    bool positionSync; // set through SetPositionSync only
};
