/*
 * Drives the root bodies of one layer for a frame and sets up its projection, fog and target.
 * Update refreshes a perspective projection first, then advances the bodies, then computes their
 * transforms. SetOrthographic switches that refresh off by changing projectionKind.
 */
#include "render/cLayer.h"

#include "base/cMemoryPool.h"
#include "render/cBody.h"
#include "render/cModel.h"
#include "render/cRenderer.h"

namespace
{
const float kFieldOfView = 3.14159265358979f / 3.0f;
}

cLayer::cLayer()
    : target(nullptr), copyBack(false), gui(false), lights(nullptr), fogDensity(0.0f), fogStart(0.0f),
      fogEnd(0.0f), fogColour(0xFFFFFFFFu), clearColour(0), fogMode(0), visible(true), paused(false),
      projectionKind(3), enabled(false)
{
    SetKey(1000);
    projection.PerspectiveFov(kFieldOfView, 1.6f, 1.0f, 1000.0f);
}

cLayer::~cLayer()
{
    rootBodies.Clear();
}

void cLayer::Update(float dt)
{
    cRenderer* renderer = cRenderer::GetRenderer();
    // A height of 0 would divide by zero, so the previous projection then stays; a 1280 by 720
    // screen gives an aspect of about 1.78.
    if (projectionKind == 3 && renderer && renderer->GetScreen() && renderer->GetScreenHeight() != 0)
        projection.PerspectiveFov(kFieldOfView,
                                  float(renderer->GetScreenWidth()) / float(renderer->GetScreenHeight()),
                                  1.0f, 1000.0f);
    // A paused layer still runs both loops below, so a body moved during the pause gets its new
    // transform.
    if (paused) dt = 0.0f;
    // a layer that is not enabled leaves its bodies to their owner, who updates them in its own steps
    if (!enabled || !visible) return;
    for (int i = 0; i < rootBodies.GetCount(); i++)
        rootBodies[i]->Update(dt, dt);
    cMatrix4 identity;
    for (int i = 0; i < rootBodies.GetCount(); i++)
        rootBodies[i]->UpdateTransform(identity, true);
}

void cLayer::SetOrthographic(float width, float height, float originX, float originY)
{
    // With 800 by 600 and origin 400, 300, x runs from -400 to 400 and y from -300 at the top to
    // 300 at the bottom.
    projection.OrthoOffCenter(-originX, width - originX, height - originY, -originY, 1000.0f, -1000.0f);
    view.SetIdentity();
    projectionKind = 1;
}

cBody* cLayer::AddModel(cModel* model)
{
    cBody* body = NEW cBody;
    body->AddModel(model);
    rootBodies.Add(body);
    return body;
}

int cLayer::AddBody(cBody* body)
{
    return rootBodies.Add(body);
}

void cLayer::RemoveBody(cBody* body)
{
    rootBodies.RemoveValue(body);
}

void cLayer::ClearBodies()
{
    rootBodies.SetCount(0);
}

void cLayer::SetTarget(cTexture* texture)
{
    target = texture;
    copyBack = texture != nullptr;
}

void cLayer::SetLinearFog(float start, float end, uint32_t colour)
{
    fogMode = 1;
    fogStart = start;
    fogEnd = end;
    fogColour = colour;
}
