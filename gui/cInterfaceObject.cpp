/*
 * Gives widgets a rectangle relative to their parent, timed moves, hit testing, focus and events.
 * Setters change the fields and mark the widget dirty; UpdateTransform later calls Rebuild and
 * copies x and y into the body's position. The input methods, called by the GUI root, pass their
 * arguments through Raise to the event handler. An override of Rebuild must end in the one here,
 * because it clears the dirty flag; otherwise every transform pass would rebuild again.
 */
#include "gui/cInterfaceObject.h"

#include "core/cProperty.h"
#include "gui/cInterface.h"
#include "render/cModel.h"
#include "render/cRenderer.h"
#include "render/cResourceManager.h"
#include "render/cTexture.h"

namespace
{

const int PROPERTY_IPOSITION = 0;
const int PROPERTY_SIZE = 1;

// the ids are shared with the module's "Name" and the body's "Position", so the name tells them apart
bool IsOwnProperty(cProperty* property, int id, const char* propertyName)
{
    return property->GetId() == id && property->GetPropertyName() == propertyName;
}

} // namespace

// A new widget spans the whole GUI area but is mouse-transparent, so hit tests pass through it to
// what lies behind.
cInterfaceObject::cInterfaceObject()
    : enabled(true), x(0), y(0), width(GetVirtualWidth()), height(1200), moveStartX(0), moveStartY(0),
      moveTargetX(0), moveTargetY(0), moveMode(0), moveElapsed(0), moveDuration(0), moveDelay(0),
      clipModels(false), focusable(false), focused(false), mouseTransparent(true), draggable(false),
      built(false), widgetId(-1), eventHandler(nullptr), linesRunDown(true), style("None"),
      tooltipTitleTop(0xFFFFFFFF), tooltipTitleBottom(0xFFFFFFFF), tooltipTextTop(0xFFFFFFFF),
      tooltipTextBottom(0xFFFFFFFF), freezeAtEnd(false), dirty(false), positionSync(true)
{
    SetName("InterfaceObject0000");
    type = "INTERFACEOBJECT";
    SetKey(1000);
    SetWireframeExempt(true);
    SetTransformSkippable(false); // its pass rebuilds and places the widget first
    RegisterProperties();
}

cInterfaceObject::~cInterfaceObject()
{
    if (built) DeleteModels();
}

float cInterfaceObject::GetVirtualWidth()
{
    cRenderer* renderer = cRenderer::GetRenderer();
    // Without a renderer the width is 0, and a widget created then starts with that width.
    return renderer ? float(renderer->GetVirtualWidth()) : 0.0f;
}

cTexture* cInterfaceObject::FindTexture(const cString& textureName)
{
    cRenderer* renderer = cRenderer::GetRenderer();
    cResourceManager* resources = renderer ? renderer->GetResourceManager() : nullptr;
    cTexture* texture = resources ? resources->GetTexture(textureName, true) : nullptr;
    // the manager files an empty texture for a missing file
    return texture && texture->GetWidth() > 0 ? texture : nullptr;
}

void cInterfaceObject::OnCommand(cCommand* command)
{
    (void)command;
}

void cInterfaceObject::RegisterProperties()
{
    RegisterProperty("IPosition", PROPERTY_IPOSITION, 0.0f, 0);
    RegisterProperty("Size", PROPERTY_SIZE, 0.0f, 0);
}

// Copies the fields into the property, with index 0 for x or width and 1 for y or height.
// CommitProperty copies them back.
void cInterfaceObject::UpdateProperty(cProperty* property)
{
    if (IsOwnProperty(property, PROPERTY_IPOSITION, "IPosition"))
    {
        property->SetValue(x, 0);
        property->SetValue(y, 1);
    }
    else if (IsOwnProperty(property, PROPERTY_SIZE, "Size"))
    {
        property->SetValue(width, 0);
        property->SetValue(height, 1);
    }
    else
        cBody::UpdateProperty(property);
}

void cInterfaceObject::CommitProperty(cProperty* property)
{
    if (IsOwnProperty(property, PROPERTY_IPOSITION, "IPosition"))
    {
        x = property->GetValue(0);
        y = property->GetValue(1);
        MarkDirty();
    }
    else if (IsOwnProperty(property, PROPERTY_SIZE, "Size"))
    {
        width = property->GetValue(0);
        height = property->GetValue(1);
        MarkDirty();
    }
    else
        cBody::CommitProperty(property);
}

void cInterfaceObject::Update(float step, float dt)
{
    float passed = step;
    if (moveDelay > 0)
    {
        // the move waits; the subtree only gets the part of the step the delay still took
        float before = moveDelay;
        moveDelay -= step;
        if (moveDelay <= 0)
        {
            moveDelay = 0;
            // With a delay of 0.3 and a step of 0.5, the subtree gets 0.3 and the move itself
            // starts with the next update.
            passed = before;
        }
    }
    else if (moveDuration != 0)
    {
        moveElapsed += step;
        if (moveElapsed > moveDuration)
        {
            x = moveTargetX;
            y = moveTargetY;
            cBody::SetFrozen(freezeAtEnd);
            MarkDirty();
            // Mode 0 keeps the block below from dividing by the duration, which is zero from here
            // on.
            moveMode = 0;
            moveDuration = 0;
            freezeAtEnd = false;
            moveElapsed = 0;
        }
        // In other modes the widget stays where it is and jumps to the target when the time is
        // over.
        if (moveMode == 1)
        {
            float t = moveElapsed / moveDuration;
            float w = 1.0f - t;
            // The move starts fast and slows down. From 0 to 100 at half time, w is 0.5 and w * w
            // is 0.25, so x is already 75.
            x = moveStartX * w * w + moveTargetX * (1.0f - w * w);
            y = moveStartY * w * w + moveTargetY * (1.0f - w * w);
            MarkDirty();
        }
    }
    cBody::Update(passed, dt);
}

void cInterfaceObject::UpdateTransform(const cMatrix4& parent, bool mark)
{
    if (dirty) Rebuild();
    // This also places a dragged widget, since OnDrag changes x and y without marking the widget
    // dirty.
    if (positionSync) cBody::SetPositionXYZ(x, y, 0.0f);
    // with nothing to lay out or place, the next pass is the body's own until the widget is marked again
    SetTransformSkippable(!dirty && !positionSync);
    cBody::UpdateTransform(parent, mark);
}

void cInterfaceObject::Build()
{
    built = true;
}

void cInterfaceObject::DestroyVisuals()
{
    if (!built) return;
    DeleteModels();
    built = false;
}

void cInterfaceObject::Rebuild()
{
    if (clipModels)
        for (int i = 0; i < GetModelCount(); i++)
            GetModel(i)->SetClipSize(width, height);
    dirty = false;
}

void cInterfaceObject::Raise(int code, float a, float b, cInterfaceObject* c)
{
    // Without a handler the event is dropped. The widget id goes along so that one handler can
    // tell several widgets apart.
    if (eventHandler) eventHandler->OnEvent(this, code, widgetId, a, b, c);
}

void cInterfaceObject::OnMouseMove(float mouseX, float mouseY)
{
    Raise(EVENT_MOUSEMOVE, mouseX, mouseY, nullptr);
}

void cInterfaceObject::OnMouseEnter()
{
    Raise(EVENT_MOUSEENTER, 0, 0, nullptr);
}

void cInterfaceObject::OnMouseLeave()
{
    Raise(EVENT_MOUSELEAVE, 0, 0, nullptr);
}

void cInterfaceObject::OnMouseDown(int button)
{
    Raise(EVENT_MOUSEDOWN, float(button), 0, nullptr);
}

void cInterfaceObject::OnMouseUp(int button)
{
    Raise(EVENT_MOUSEUP, float(button), 0, nullptr);
}

void cInterfaceObject::OnClick(int button)
{
    Raise(EVENT_CLICK, float(button), 0, nullptr);
}

void cInterfaceObject::OnDoubleClick()
{
    Raise(EVENT_DOUBLECLICK, 0, 0, nullptr);
}

void cInterfaceObject::OnDrag(float dx, float dy)
{
    if (!draggable) return;
    float boundWidth = GetVirtualWidth();
    float boundHeight = 1200.0f;
    // A parent that is no widget, such as the GUI root, leaves the whole GUI area as the bounds.
    if (cInterfaceObject* owner = dynamic_cast<cInterfaceObject*>(GetParent()))
    {
        boundWidth = owner->width;
        boundHeight = owner->height;
    }
    x += dx;
    y += dy;
    if (x < 0)
        x = 0;
    else if (x + width > boundWidth)
        x = boundWidth - width;
    if (y < 0)
        y = 0;
    else if (y + height > boundHeight)
        y = boundHeight - height;
    // The event carries the requested movement, even where the bounds cut it short.
    Raise(EVENT_DRAG, dx, dy, nullptr);
}

void cInterfaceObject::OnDropOver(cInterfaceObject* dragged)
{
    Raise(EVENT_DROPOVER, 0, 0, dragged);
}

void cInterfaceObject::OnDrop(cInterfaceObject* dragged)
{
    Raise(EVENT_DROP, 0, 0, dragged);
}

void cInterfaceObject::OnMouseWheel(int delta)
{
    Raise(EVENT_MOUSEWHEEL, float(int16_t(delta)), 0, nullptr);
}

void cInterfaceObject::OnKeyDown(int scanCode)
{
    Raise(EVENT_KEYDOWN, float(scanCode), 0, nullptr);
}

void cInterfaceObject::OnKeyUp(int scanCode)
{
    Raise(EVENT_KEYUP, float(scanCode), 0, nullptr);
}

void cInterfaceObject::OnChar(int code)
{
    Raise(EVENT_CHAR, float(code), 0, nullptr);
}

cInterfaceObject* cInterfaceObject::HitTest(float pointX, float pointY)
{
    // The point is in the parent's coordinates and the edges count as inside. A miss or a hidden
    // widget ends the search for the whole subtree, so a child is not hit where it sticks out.
    if (pointX < x || pointY < y || pointX > x + width || pointY > y + height || !IsVisible()) return nullptr;
    // Later children are asked first, with the point moved into this widget's coordinates.
    for (int i = GetChildCount() - 1; i >= 0; i--)
        if (cInterfaceObject* child = dynamic_cast<cInterfaceObject*>(GetChild(i)))
            if (cInterfaceObject* hit = child->HitTest(pointX - x, pointY - y)) return hit;
    // Being transparent affects this widget alone; its children have been asked already.
    return mouseTransparent ? nullptr : this;
}

void cInterfaceObject::MoveTo(float targetX, float targetY, float seconds, float delay, int mode, bool freeze)
{
    // The move starts from the current position, so a new call in the middle of a move goes on
    // from there.
    moveStartX = x;
    moveStartY = y;
    moveTargetX = targetX;
    moveTargetY = targetY;
    moveDuration = seconds;
    moveDelay = delay;
    moveElapsed = 0;
    moveMode = mode;
    freezeAtEnd = freeze;
    // Releases a widget that an earlier move left frozen.
    if (!freeze) cBody::SetFrozen(false);
    SetUpdateAsBody(false); // its update runs the move from now on
}

void cInterfaceObject::SetPos(float newX, float newY)
{
    // A move in progress is not cancelled: in mode 1 its next update overwrites this position.
    x = newX;
    y = newY;
    MarkDirty();
}

void cInterfaceObject::SetSize(float newWidth, float newHeight)
{
    width = newWidth;
    height = newHeight;
    MarkDirty();
}

void cInterfaceObject::SetRect(float newX, float newY, float newWidth, float newHeight)
{
    x = newX;
    y = newY;
    width = newWidth;
    height = newHeight;
    MarkDirty();
}

void cInterfaceObject::SetEnabled(bool on)
{
    // An unchanged state returns early and costs no rebuild.
    if (enabled == on) return;
    enabled = on;
    MarkDirty();
}

void cInterfaceObject::SetFocus(bool on)
{
    cInterface* gui = cInterface::Get();
    if (on)
    {
        focused = true;
        if (!gui || gui->focusObject == this) return;
        cInterfaceObject* previous = gui->focusObject;
        // This call sets the root's focusObject to null, so the new widget must be stored after
        // it.
        if (previous && previous->focused) previous->SetFocus(false);
        gui->focusObject = this;
    }
    else
    {
        focused = false;
        // Only the current holder clears the root's pointer; a widget without the focus cannot
        // take it from another.
        if (gui && gui->focusObject == this) gui->focusObject = nullptr;
    }
}

// Tooltip data is just stored, without marking the widget dirty, because its own layout does not
// change.
void cInterfaceObject::SetTooltipTitle(const cString& text, uint32_t top, uint32_t bottom)
{
    tooltipTitle = text;
    tooltipTitleTop = top;
    tooltipTitleBottom = bottom;
}

void cInterfaceObject::SetTooltipText(const cString& text, uint32_t top, uint32_t bottom)
{
    tooltipText = text;
    tooltipTextTop = top;
    tooltipTextBottom = bottom;
}
