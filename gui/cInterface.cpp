#include "gui/cInterface.h"

#include "core/cConsole.h"
#include "render/cRenderer.h"

namespace
{
cInterface* theInterface = nullptr;
}

cInterface* cInterface::Get()
{
    return theInterface;
}

cInterface::cInterface()
    : screenWidth(0), screenHeight(0), mouseX(0), mouseY(0), mouseMoved(false), buttons(0), wheel(0),
      focusObject(nullptr)
{
    theInterface = this;
    type = "INTERFACE";
    name = "Interface";
}

cInterface::~cInterface()
{
    Shutdown();
    if (theInterface == this) theInterface = nullptr;
}

void cInterface::Init()
{
    SetKey(5000);
    gui = true;
    Enable();
    cRenderer* renderer = cRenderer::GetRenderer();
    if (!renderer)
        return;
    SetOrthographic(float(renderer->GetVirtualWidth()), 1200.0f, 0.0f, 0.0f);
    renderer->AddLayer(this);
}

void cInterface::Shutdown()
{
    while (rootWidgets.GetCount() > 0)
    {
        cModule* widget = rootWidgets[rootWidgets.GetCount() - 1];
        RemoveObject(widget);
        widget->SetParent(nullptr);
        delete widget;
    }
}

void cInterface::Update(float dt)
{
    mouseMoved = false;
    wheel = 0;
    cLayer::Update(dt);
}

void cInterface::RemoveObject(cModule* widget)
{
    RemoveChild(widget);
    for (int i = rootWidgets.GetCount() - 1; i >= 0; i--)
        if (rootWidgets[i] == widget) rootWidgets.RemoveAt(i);
}

void cInterface::OnMouseDown(int button)
{
    buttons |= 1 << button;
}

void cInterface::OnMouseUp(int button)
{
    buttons &= ~(1 << button);
}

void cInterface::OnMouseWheel(int delta)
{
    wheel += delta;
}

void cInterface::OnChar(int code)
{
    cConsole* console = GetConsole();
    if (console && console->IsOpen()) console->OnChar(code);
}

void cInterface::AcquireKeyboard()
{
}
