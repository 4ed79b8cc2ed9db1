/*
 * Keeps an object's world box in step with its position and makes its section list when read. The
 * box follows from the radius, through the local box, so the radius must be set before
 * ComputeBoundingBox. The cell and neighbour work is handed to cHashSpace.
 */
#include "scene/cBoundedObject.h"

#include "core/cConsole.h"
#include "scene/cHashSpace.h"

#include <atomic>
#include <cmath>

namespace
{
// bodies are built on the job thread while a world loads, and on the main thread afterwards
std::atomic<uint64_t> gNextSerial{1};
} // namespace

cBoundedObject::cBoundedObject()
    : boundingRadius(0.0f), serial(gNextSerial.fetch_add(1, std::memory_order_relaxed)), isStatic(false),
      baseBounds(true), cellLimits(), limitsSizing(0), space(nullptr), hashRow(-1), fitsIn(nullptr),
      cellsBehind(false), sectionsListed(true), maxCells(8), outOfHash(false), neighboursListedAt(0),
      gatheredInPass(0)
{
}

cBoundedObject::~cBoundedObject()
{
    sections.RemoveAll();
    neighbours.RemoveAll();
}

void cBoundedObject::ListNeighbours() const
{
    cHashSpace::ListNeighbours(this);
}

void cBoundedObject::CatchUpCells() const
{
    if (space) space->CatchUpCells();
}

// Rebuilds the list from cells, so CatchUpCells has to run first, as GetSections does.
void cBoundedObject::ListSections() const
{
    if (sectionsListed) return;
    sections.RemoveAll();
    for (int i = 0; i < cells.GetCount(); i++)
        sections.Append(cells[i]);
    sections.SortByName();
    sectionsListed = true;
}

// An override is reached through RefreshBounds only if its class has cleared baseBounds.
void cBoundedObject::UpdateBounds()
{
    MoveLocalBoxToPosition();
}

void cBoundedObject::ComputeBoundingSphere()
{
    ::Log("ComputeBoundingSphere function is not implemented.", 3, "", "BoundedObject");
    boundingRadius = 0.0f;
}

void cBoundedObject::ComputeBoundingBox()
{
    // Radius 2 at x = 10 gives a world box from 8 to 12 on that axis.
    float r = boundingRadius;
    localBox = cBox(cVector3(-r, -r, -r), cVector3(r, r, r));
    MoveLocalBoxToPosition();
}

bool cBoundedObject::HasFiniteWorldBox() const
{
    return std::isfinite(worldBox.min.x) && std::isfinite(worldBox.min.y) && std::isfinite(worldBox.min.z) &&
           std::isfinite(worldBox.max.x) && std::isfinite(worldBox.max.y) && std::isfinite(worldBox.max.z);
}
