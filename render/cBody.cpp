#include "render/cBody.h"

#include "base/cMemoryPool.h"
#include "core/cCommand.h"
#include "core/cInterpreter.h"
#include "core/cProperty.h"
#include "render/cModel.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace
{
// the kills seen in updates: read and moved on the main thread, kept atomic as bodies are built elsewhere too
std::atomic<uint32_t> killsSeen{0};

const int PROPERTY_POSITION = 1;
const int PROPERTY_DIRECTION = 2;
const int PROPERTY_MATERIAL0 = 3;

const int COMMAND_CONNECT = 0;
const int COMMAND_DISCONNECT = 1;

bool IsMaterialProperty(int id)
{
    return id >= PROPERTY_MATERIAL0 && id < PROPERTY_MATERIAL0 + cBody::MATERIAL_PROPERTIES;
}

// The passes reach every child and model through a pointer the processor cannot guess, and most of the
// scene is out of the cache by the time they run: asking for the lines of the next one while the pass is
// still busy with this one lets the memory work meanwhile. Asking is harmless for any address.
void PrefetchModel(const cModel* model)
{
    // the head of a model up to its flags, the matrices and the slots' array
    const char* at = reinterpret_cast<const char*>(model);
    __builtin_prefetch(at, 1);
    __builtin_prefetch(at + 64, 1);
    __builtin_prefetch(at + 128, 1);
    __builtin_prefetch(at + 192, 1);
}

// where the members a pass reads lie in a body, from the start of its module; at most 64 bytes
struct cSpan
{
    std::ptrdiff_t from, to;
};

template <typename... Members> cSpan SpanOf(const cModule* self, const Members*... members)
{
    const char* base = reinterpret_cast<const char*>(self);
    const char* from = std::min({reinterpret_cast<const char*>(members)...});
    const char* to = std::max({reinterpret_cast<const char*>(members + 1)...});
    return {from - base, to - base};
}

// the head of the child's module (its vtable and child list) and the two lines the span can touch
void PrefetchBody(const cModule* child, cSpan span)
{
    const char* at = reinterpret_cast<const char*>(child);
    __builtin_prefetch(at, 1);
    __builtin_prefetch(at + 64, 1);
    __builtin_prefetch(at + span.from, 1);
    __builtin_prefetch(at + span.to - 1, 1);
}

// the value as the next of the list's first n, over what the list held there
void Note(cArray<int>& list, int& n, int value)
{
    if (n < list.GetCount())
        list[n] = value;
    else
        list.Add(value);
    n++;
}

} // namespace

cBody::cBody()
    : visible(true), killed(false), killedSeen(false), frozen(false), localMoved(true), aimHeld(false),
      transformSkippable(true), updateSkippable(false), updateAsBody(false), worldStamp(NextStamp()),
      parentStamp(0), passedFrom(nullptr), passedStamp(0), localMatrix(), worldMatrix(), childBodiesSeen(0),
      settledStamp(0), settledWakes(0), wakes(0), slot(-1), waker(nullptr), heldBusy(false),
      wireframeExempt(false)
{
    type = "BODY";
    RegisterProperty("Position", PROPERTY_POSITION, 0.0f, 0);
    RegisterProperty("Direction", PROPERTY_DIRECTION, 0.0f, 0);
    RegisterCommands();
}

cBody::~cBody()
{
    DisconnectAllOutgoing();
    DisconnectAllIncoming();
    DeleteChildren();
    outgoing.Clear();
    incoming.Clear();
    models.Clear();
}

void cBody::OnCommand(cCommand* command)
{
    int id = command->GetId();
    if (id != COMMAND_CONNECT && id != COMMAND_DISCONNECT) return;
    if (command->GetArgumentCount() < 1) return;
    cBody* sibling = FindSibling(command->GetArgument(0)->GetText());
    if (!sibling) return;
    if (id == COMMAND_CONNECT)
        ConnectTo(sibling, false);
    else
        DisconnectFrom(sibling, false);
}

void cBody::UpdateProperty(cProperty* property)
{
    int id = property->GetId();
    if (id == PROPERTY_POSITION)
    {
        cVector3 p = GetPosition();
        property->SetVector(p.x, p.y, p.z);
    }
    else if (id == PROPERTY_DIRECTION)
    {
        cVector3 d = GetDirection();
        property->SetVector(d.x, d.y, d.z);
    }
    else if (IsMaterialProperty(id))
        property->SetText(models.GetCount() > 0 ? models[0]->GetSlotMaterialName(id - PROPERTY_MATERIAL0)
                                                : cString());
    else
        cModule::UpdateProperty(property);
}

void cBody::CommitProperty(cProperty* property)
{
    int id = property->GetId();
    if (id == PROPERTY_POSITION)
        SetPosition(property->GetVector());
    else if (id == PROPERTY_DIRECTION)
        SetDirection(property->GetVector());
    else if (IsMaterialProperty(id))
    {
        if (models.GetCount() > 0) models[0]->SetSlotMaterial(id - PROPERTY_MATERIAL0, property->GetText());
    }
    else
        cModule::CommitProperty(property);
}

cString cBody::SaveScript(cString indent, bool withChildren)
{
    cString text;
    if (!IsSaveEnabled()) return text;
    Order(outgoing);
    for (int i = 0; i < outgoing.GetCount(); i++)
    {
        const cString& target = outgoing[i]->GetName();
        if (QuoteForSave(target, nullptr).GetLength() != target.GetLength())
        {
            // written as it is, the name would end the quotation and add lines of its own to the script
            Log(cString("Cannot save link to '") + target + "'. Its name holds quotes or line ends.", 2);
            continue;
        }
        text += (indent + "ConnectTo \"" + target + "\"\r\n").CStr();
    }
    text += cModule::SaveScript(indent, withChildren).CStr();
    return text;
}

void cBody::Init() {}

uint32_t cBody::GetKillsSeen()
{
    return killsSeen.load(std::memory_order_relaxed);
}

void cBody::UpdateWork(float step, float dt)
{
    if (UpdateDoesNothing(dt)) return;
    if (killed)
    {
        // seen once, by the first update that moves time on
        killedSeen = true;
        killsSeen.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    UpdateContents(step, dt);
}

void cBody::UpdateContents(float step, float dt)
{
    if (visible && dt != 0)
        for (int i = 0; i < models.GetCount(); i++)
            models[i]->Animate(dt);
    static const cSpan span =
        SpanOf(this, &models, &visible, &killed, &killedSeen, &frozen, &updateSkippable, &updateAsBody);
    int count = GetChildCount();
    if (count > 0 && childBodiesSeen != GetChildListChanges()) SeeChildren();
    for (int i = 0; i < count; i++)
    {
        cBody* child = childBodies[i];
        if (i + 1 < count) PrefetchBody(childBodies[i + 1], span);
        if (!child || UpdateIdle(child, dt)) continue;
        child->Update(step, dt);
        // only a call can change the list
        count = GetChildCount();
        if (childBodiesSeen != GetChildListChanges()) SeeChildren();
    }
}

void cBody::SeeChildren()
{
    childBodies.SetCount(GetChildCount());
    for (int i = 0; i < GetChildCount(); i++)
        childBodies[i] = Of(GetChild(i));
    childBodiesSeen = GetChildListChanges();
}

uint64_t cBody::NextStamp()
{
    // bodies are built on the loading thread as well
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void cBody::ComputeWorldMatrix(const cMatrix4& parent, uint64_t from)
{
    localMoved = false;
    parentStamp = from;
    const cMatrix4 world = cMatrix4::MultiplyAffine(localMatrix, parent);
    // the same bits again leave the subtree below with nothing to recompute
    if (cMatrix4::SameBits(world, worldMatrix)) return;
    worldMatrix = world;
    worldStamp = NextStamp();
}

void cBody::UpdateTransform(const cMatrix4& parent, bool mark)
{
    if (killed || frozen)
    {
        ForgetPassed();
        return;
    }
    UpdateWorldMatrix(parent);
    if (GetChildCount() > 0 || (visible && models.GetCount() > 0)) TransformContents(mark);
}

inline void cBody::PrefetchForTransform(const cBody* child) const
{
    static const cSpan span =
        SpanOf(this, &models, &visible, &killed, &frozen, &localMoved, &transformSkippable, &worldStamp,
               &parentStamp, &passedFrom, &passedStamp);
    PrefetchBody(child, span);
}

void cBody::TransformContents(bool mark)
{
    if (!IsSettled())
    {
        if (visible)
            for (int i = 0; i < models.GetCount() && i < 4; i++)
                PrefetchModel(models[i]);
        TransformAll(mark);
        return;
    }
    // of the models, only the busy ones are reached
    if (visible)
        for (int k = 0; k < busyModels.GetCount() && k < 4; k++)
            PrefetchModel(models[busyModels[k]]);
    // the idle children stay idle unless they woke this body: only the busy and the woken ones are reached
    const cArray<int>* order = &busyChildren;
    if (woken.GetCount() > 0)
    {
        MergeWoken();
        order = &merged;
    }
    // the busy list is filtered in place, or built anew from the merged one
    const bool inPlace = order == &busyChildren;
    if (!inPlace) busyChildren.SetCount(order->GetCount());
    int kept = 0;
    const int n = order->GetCount();
    for (int k = 0; k < n; k++)
    {
        const int i = (*order)[k];
        cBody* child = childBodies[i];
        if (k + 1 < n) PrefetchForTransform(childBodies[(*order)[k + 1]]);
        if (!child) continue;
        if (TransformIdle(child))
        {
            child->heldBusy = false; // left out of the list: a change of it must wake this body again
            continue;
        }
        busyChildren[kept++] = i; // never ahead of k in the busy list itself
        child->heldBusy = true;
        if (child->OnlyModelsBusy(worldStamp))
        {
            // what its pass would do: its world matrix is current and its busy list empty
            child->passedFrom = nullptr;
            if (child->visible) child->TransformBusyModels(mark);
        }
        else
        {
            PassTo(child);
            child->UpdateTransform(worldMatrix, mark);
        }
        if (!IsSettled() || woken.GetCount() > 0)
        {
            // the call changed what the others would do: the rest as a full walk, and a full walk next time
            TransformChildrenFrom(i + 1, mark, nullptr);
            if (visible) TransformModelsFrom(0, mark, nullptr);
            settledStamp = 0;
            return;
        }
    }
    busyChildren.SetCount(kept);
    if (visible) TransformBusyModels(mark);
}

void cBody::TransformBusyModels(bool mark)
{
    for (int k = 0; k < busyModels.GetCount(); k++)
    {
        const int i = busyModels[k];
        cModel* model = models[i];
        if (model->IsTransformIdle()) continue;
        model->PassParent(&worldMatrix, worldStamp);
        model->UpdateTransform(worldMatrix, mark);
        if (!IsSettled())
        {
            TransformModelsFrom(i + 1, mark, nullptr);
            settledStamp = 0;
            return;
        }
    }
}

void cBody::TransformAll(bool mark)
{
    const uint32_t wokenBefore = wakes;
    woken.SetCount(0); // what wakes during the walk is for the next pass
    int noted = 0;
    busyChildren.SetCount(GetChildCount());
    TransformChildrenFrom(0, mark, &noted);
    busyChildren.SetCount(noted);
    noted = 0;
    busyModels.SetCount(visible ? models.GetCount() : 0);
    if (visible) TransformModelsFrom(0, mark, &noted);
    busyModels.SetCount(noted);
    // a walk during which it was woken (its child list changed, say) has not seen the change
    const bool settled = wakes == wokenBefore;
    settledStamp = settled ? worldStamp : 0;
    settledWakes = wokenBefore;
}

void cBody::MergeWoken()
{
    // few, and mostly in order already: an insertion sort, then one merge with the busy list
    for (int a = 1; a < woken.GetCount(); a++)
    {
        const int v = woken[a];
        int b = a;
        for (; b > 0 && woken[b - 1] > v; b--)
            woken[b] = woken[b - 1];
        woken[b] = v;
    }
    merged.SetCount(busyChildren.GetCount() + woken.GetCount());
    const int count = GetChildCount();
    int n = 0, w = 0;
    for (int k = 0; k <= busyChildren.GetCount(); k++)
    {
        const int next = k < busyChildren.GetCount() ? busyChildren[k] : count;
        // each woken slot before the next busy one, once; a slot from before a change of the child list
        // (which brings a full walk) may lie beyond the end and is left out
        for (; w < woken.GetCount() && woken[w] <= next; w++)
            if (woken[w] < next && woken[w] >= 0 && (n == 0 || merged[n - 1] != woken[w]))
                merged[n++] = woken[w];
        if (next < count) merged[n++] = next;
    }
    merged.SetCount(n);
    woken.SetCount(0);
}

void cBody::TransformChildrenFrom(int from, bool mark, int* noted)
{
    int count = GetChildCount();
    for (int i = from; i < count; i++)
    {
        cBody* child = ChildBody(i);
        if (i + 1 < count) PrefetchForTransform(childBodies[i + 1]);
        if (!child) continue;
        const bool idle = TransformIdle(child);
        if (noted)
        {
            child->slot = i;
            child->waker = this;
            child->heldBusy = !idle;
        }
        if (idle) continue;
        if (noted) Note(busyChildren, *noted, i);
        PassTo(child);
        child->UpdateTransform(worldMatrix, mark);
        count = GetChildCount();
    }
}

void cBody::TransformModelsFrom(int from, bool mark, int* noted)
{
    for (int i = from; i < models.GetCount(); i++)
    {
        cModel* model = models[i];
        if (model->IsTransformIdle()) continue;
        if (noted) Note(busyModels, *noted, i);
        model->PassParent(&worldMatrix, worldStamp);
        model->UpdateTransform(worldMatrix, mark);
    }
}

void cBody::TransformModels(bool mark)
{
    TransformModelsFrom(0, mark, nullptr);
}

void cBody::Kill()
{
    killed = true;
    visible = false;
}

cBody* cBody::Spawn(const cString& newName)
{
    Log(cString("Cannot spawn Body '") + newName + "'. Spawn function not implemented.", 3);
    return nullptr;
}

void cBody::Aim(const cVector3& direction)
{
    aimedAt = direction;
    aimHeld = true;
    cVector3 y = direction.IsZero() ? cVector3(0, 1, 0) : direction;
    y.Normalize();
    // the reference axis is -Z; along Z itself the cross product vanishes, so there the X axis is the one
    // that directions just off the Z axis (towards +Y) approach
    cVector3 x(y.y, -y.x, 0);
    if (x.IsZero())
        x = cVector3(1, 0, 0);
    else
        x.Normalize();
    cVector3 z = cVector3::Cross(x, y);
    const cVector3 rows[3] = {x, y, z};
    for (int row = 0; row < 3; row++)
    {
        float* at = localMatrix.m + 4 * row;
        if (SameBits(at[0], rows[row].x) && SameBits(at[1], rows[row].y) && SameBits(at[2], rows[row].z))
            continue;
        at[0] = rows[row].x;
        at[1] = rows[row].y;
        at[2] = rows[row].z;
        MarkMoved();
    }
}

// models

void cBody::AddModel(cModel* model)
{
    EnableSave();
    models.Add(model);
    model->SetOwner(this);
    model->SetShownWakes(this);
    Wake();
}

void cBody::RemoveModel(cModel* model)
{
    models.RemoveValue(model);
    if (model->GetShownWakes() == this) model->SetShownWakes(nullptr);
    Wake();
}

void cBody::DeleteModels()
{
    for (int i = 0; i < models.GetCount(); i++)
        delete models[i];
    models.SetCount(0);
    Wake();
}

void cBody::ChildListChanged(cModule* child)
{
    // one taken out wakes this body no more (a parent may go before a child it let go); one put in is seen
    // by the next full walk, which the change brings
    cBody* body = Of(child);
    if (body && body->waker == this)
    {
        body->waker = nullptr;
        body->heldBusy = false;
    }
    Wake(); // its busy list holds no more; a leaf no more, or one now
}

void cBody::WakeParent()
{
    cBody* parent = waker;
    // one its list holds is reached by its next pass anyway
    if (!parent || heldBusy) return;
    // as many as the parent has children are worth a full walk instead
    if (parent->woken.GetCount() < parent->GetChildCount())
        parent->woken.Add(slot);
    else
        parent->wakes++;
}

void cBody::DeleteChildren()
{
    // the list is emptied while the children are alive, since removing reads their names
    cArray<cModule*> doomed;
    for (int i = 0; i < GetChildCount(); i++)
        doomed.Add(GetChild(i));
    for (int i = 0; i < doomed.GetCount(); i++)
        RemoveChild(doomed[i]);
    for (int i = 0; i < doomed.GetCount(); i++)
    {
        if (cBody* child = Of(doomed[i])) child->DeleteChildren();
        delete doomed[i];
    }
    doomed.Clear();
    DeleteModels();
}

// placement

cVector3 cBody::GetWorldPosition() const
{
    return cVector3(worldMatrix.m[12], worldMatrix.m[13], worldMatrix.m[14]);
}

cVector3 cBody::GetWorldDirection() const
{
    return cVector3(worldMatrix.m[4], worldMatrix.m[5], worldMatrix.m[6]);
}

cBody* cBody::NextShownChild(bool restart)
{
    if (!IsShown()) return nullptr;
    for (cModule* child = NextChild(restart); child; child = NextChild(false))
    {
        cBody* body = Of(child);
        if (body && body->IsShown()) return body;
    }
    return nullptr;
}

// links

void cBody::ConnectTo(cBody* target, bool mutual)
{
    if (!target) return;
    if (!outgoing.Contains(target))
    {
        Insert(outgoing, target);
        Insert(target->incoming, this);
    }
    if (mutual) target->ConnectTo(this, false);
}

void cBody::DisconnectFrom(cBody* target, bool mutual)
{
    if (!target) return;
    if (Remove(outgoing, target)) Remove(target->incoming, this);
    if (mutual) target->DisconnectFrom(this, false);
}

void cBody::DisconnectAllOutgoing()
{
    while (outgoing.GetCount() > 0)
    {
        cBody* target = outgoing[outgoing.GetCount() - 1];
        outgoing.RemoveAt(-1);
        Remove(target->incoming, this);
    }
}

void cBody::DisconnectAllIncoming()
{
    while (incoming.GetCount() > 0)
        incoming[incoming.GetCount() - 1]->DisconnectFrom(this, false);
}

cBody* cBody::GetLink(int index)
{
    Order(outgoing);
    return index >= 0 && index < outgoing.GetCount() ? outgoing[index] : nullptr;
}

cBody* cBody::GetIncomingLink(int index)
{
    Order(incoming);
    return index >= 0 && index < incoming.GetCount() ? incoming[index] : nullptr;
}

void cBody::RegisterCommands()
{
    cInterpreter* interpreter = cInterpreter::Get();
    if (!interpreter || interpreter->IsTypeRegistered(type)) return;
    interpreter->AddCommand(this, COMMAND_CONNECT, "ConnectTo entity");
    interpreter->AddCommand(this, COMMAND_DISCONNECT, "DisconnectFrom entity");
}

void cBody::RegisterMaterialProperties(cBody* body)
{
    if (!body || body->models.GetCount() != 1) return;
    cModel* model = body->models[0];
    // slots past the twentieth get no property: the ids from 23 on belong to the subclasses
    int count = model->GetSlotCount() < MATERIAL_PROPERTIES ? model->GetSlotCount() : MATERIAL_PROPERTIES;
    for (int i = 0; i < count; i++)
    {
        char propertyName[24];
        std::snprintf(propertyName, sizeof propertyName, "Material%d", i);
        if (!body->FindProperty(propertyName))
            body->RegisterStringProperty(propertyName, PROPERTY_MATERIAL0 + i, "SYSTEM/lighted", 0);
    }
}

cBody* cBody::FindSibling(const cString& siblingName) const
{
    cModule* parent = GetParent();
    return parent ? Of(parent->FindChild(siblingName)) : nullptr;
}

void cBody::Insert(cArray<cBody*>& list, cBody* body)
{
    // after every equal name, so that bodies of one name keep the order they were linked in
    int i = list.GetCount();
    while (i > 0 && cNamedList::Compare(list[i - 1]->GetName(), body->GetName()) > 0)
        i--;
    list.InsertAt(i, body);
}

bool cBody::Remove(cArray<cBody*>& list, cBody* body)
{
    return list.RemoveValue(body) > 0;
}

void cBody::Order(cArray<cBody*>& list)
{
    // an insertion sort: one pass over a list that is in order already, which it is unless a body was renamed
    for (int i = 1; i < list.GetCount(); i++)
    {
        cBody* body = list[i];
        int j = i;
        while (j > 0 && cNamedList::Compare(list[j - 1]->GetName(), body->GetName()) > 0)
        {
            list[j] = list[j - 1];
            j--;
        }
        list[j] = body;
    }
}
