// The scene node of every entity, widget, bone and physics object: a module with a local and a world
// matrix, owned models, the update and transform passes over its subtree, and one-way links to other
// bodies kept on both ends. It draws nothing itself; the renderer draws the slots the transform pass marks.
#pragma once

#include "base/cArray.h"
#include "base/cMatrix4.h"
#include "base/cVector3.h"
#include "core/cModule.h"

#include <bit>
#include <cstdint>

class cBone;
class cModel;

class cBody : public cModule
{
public:
    static const int MATERIAL_PROPERTIES = 20; // ids 3 to 22; subclasses number theirs from 23

    cBody();
    ~cBody() override; // unlinks, then deletes the whole subtree and the models

    void OnCommand(cCommand* command) override; // 0 "ConnectTo", 1 "DisconnectFrom"
    void UpdateProperty(cProperty* property) override;
    void CommitProperty(cProperty* property) override;
    cString SaveScript(cString indent, bool withChildren) override; // link lines, then the module's lines
    virtual void Init();
    // not through SetPositionXYZ: a subclass may well implement either one by calling the other
    virtual void SetPosition(const cVector3& position) { Place(position.x, position.y, position.z); }
    virtual void SetPositionXYZ(float x, float y, float z) { Place(x, y, z); }
    virtual void Update(float step, float dt)
    {
        // most bodies are leaves with no models, whose update has nothing to do but see a kill
        if ((GetChildCount() | models.GetCount()) == 0 && !killed) return;
        UpdateWork(step, dt);
    }
    // an override that does more than the body's own pass clears the transform's skippable mark: while it is
    // on, a parent may leave out a call that would change nothing, or do in its place what the body's own
    // pass would
    virtual void UpdateTransform(const cMatrix4& parent, bool mark);
    virtual void Kill();
    virtual cBody* Spawn(const cString& newName); // the class's factory; the base has none
    // the Y axis along direction (a zero direction: +Y), the X axis across it in the XY plane
    void SetDirection(const cVector3& direction)
    {
        // most bodies are aimed where they already point, step after step
        if (aimHeld && SameBits(direction.x, aimedAt.x) && SameBits(direction.y, aimedAt.y) &&
            SameBits(direction.z, aimedAt.z))
            return;
        Aim(direction);
    }
    cBody* AsBody() override { return this; }
    virtual cBone* AsBone() { return nullptr; } // what a cast to cBone gives
    static cBody* Of(cModule* module) { return module ? module->AsBody() : nullptr; } // a cast to cBody

    // models, owned
    void AddModel(cModel* model);
    void RemoveModel(cModel* model); // not deleted; keeps its owner field
    void DeleteModels();
    void ModelShown() { wakes++; } // one of its models was shown again: its next pass has it to reach
    virtual void DeleteChildren(); // depth first, each with its models, then this body's models
    int GetModelCount() const { return models.GetCount(); }
    cModel* GetModel(int index) const { return models[index]; }

    // placement
    cVector3 GetPosition() const { return cVector3(localMatrix.m[12], localMatrix.m[13], localMatrix.m[14]); }
    cVector3 GetDirection() const { return cVector3(localMatrix.m[4], localMatrix.m[5], localMatrix.m[6]); }
    cVector3 GetWorldPosition() const;
    cVector3 GetWorldDirection() const;
    const cMatrix4& GetLocalMatrix() const { return localMatrix; }
    void SetLocalMatrix(const cMatrix4& matrix)
    {
        if (cMatrix4::SameBits(matrix, localMatrix)) return;
        localMatrix = matrix;
        MarkMoved();
        aimHeld = false;
    }
    const cMatrix4& GetWorldMatrix() const { return worldMatrix; }
    // a value that changes whenever the world matrix does, and that no other body's world matrix ever had
    uint64_t GetWorldStamp() const { return worldStamp; }

    // flags
    void SetVisible(bool on)
    {
        if (on == visible) return;
        visible = on;
        Wake();
    }
    bool IsVisible() const { return visible; }
    void SetFrozen(bool on)
    {
        if (on == frozen) return;
        frozen = on;
        Wake();
    }
    bool IsFrozen() const { return frozen; }
    bool IsShown() const { return visible && !frozen; }
    bool IsKilled() const { return killed; }
    bool IsKilledSeen() const { return killedSeen; }
    // moves whenever a killed body sees its kill in an update: while it stands still, no body anywhere has
    // newly become killed-seen
    static uint32_t GetKillsSeen();
    void SetWireframeExempt(bool on) { wireframeExempt = on; }
    bool IsWireframeExempt() const { return wireframeExempt; }
    cBody* NextShownChild(bool restart);

    // links: one way from this body to a target, recorded on both ends, in the targets' name order
    void ConnectTo(cBody* target, bool mutual);
    void DisconnectFrom(cBody* target, bool mutual);
    void DisconnectAllOutgoing();
    void DisconnectAllIncoming();
    int GetLinkCount() const { return outgoing.GetCount(); }
    cBody* GetLink(int index); // null past the end
    int GetIncomingLinkCount() const { return incoming.GetCount(); }
    cBody* GetIncomingLink(int index); // null past the end

    void RegisterCommands(); // the link commands, when the current type has no command yet
    static void RegisterMaterialProperties(cBody* body);

protected:
    void SetWorldMatrix(const cMatrix4& matrix) // for subclasses with their own pass
    {
        worldMatrix = matrix;
        worldStamp = NextStamp();
    }
    // world matrix = local matrix × parent; the product is skipped when neither changed since it was last
    // taken, which only a parent that hands its world matrix on with PassTo can vouch for
    void UpdateWorldMatrix(const cMatrix4& parent)
    {
        // the parent's stamp stands for the matrix only when it was passed for this very call
        const uint64_t from = passedFrom == &parent ? passedStamp : 0;
        passedFrom = nullptr;
        if (from == 0)
            WakeParent(); // given a matrix of its own, the parent's pass must give it the right one
        if (localMoved || from == 0 || from != parentStamp) ComputeWorldMatrix(parent, from);
    }
    // tells the child that the matrix its next transform receives is this body's world matrix
    void PassTo(cBody* child) const
    {
        child->passedFrom = &worldMatrix;
        child->passedStamp = worldStamp;
    }
    void ForgetPassed() { passedFrom = nullptr; } // a pass that stops before its world matrix
    // the local translation has the bits of the three low lanes (the fourth lane is not read)
    bool IsPlacedAt(__m128 xyz) const
    {
        const __m128i same = _mm_cmpeq_epi32(
            _mm_castps_si128(xyz), _mm_loadu_si128(reinterpret_cast<const __m128i*>(localMatrix.m + 12)));
        return (_mm_movemask_ps(_mm_castsi128_ps(same)) & 7) == 7;
    }
    // the local translation from the three low lanes, as SetPosition puts it; the fourth lane is not read
    void PlaceLanes(__m128 xyz)
    {
        if (IsPlacedAt(xyz)) return;
        float* at = localMatrix.m + 12;
        _mm_storel_pi(reinterpret_cast<__m64*>(at), xyz);
        _mm_store_ss(at + 2, _mm_movehl_ps(xyz, xyz));
        MarkMoved();
    }
    // this body's transform does what the body's own does: a parent may leave out a call that would change
    // nothing (killed or frozen, or its world matrix current with nothing below it to reach); on by default
    void SetTransformSkippable(bool on)
    {
        if (on == transformSkippable) return;
        transformSkippable = on;
        WakeParent();
    }
    // this body's update does nothing while it has no children and no models; off by default
    void SetUpdateSkippable(bool on) { updateSkippable = on; }
    // this body's update does what the body's own does (for now): a parent may leave out a call that would
    // change nothing; off by default
    void SetUpdateAsBody(bool on) { updateAsBody = on; }
    // every model that is shown (a hidden one whose transform does nothing is left out), given this body's
    // world matrix
    void TransformModels(bool mark);

private:
    // a float written over another with the same bits changes nothing (a NaN included, a zero of the other
    // sign not)
    static bool SameBits(float a, float b)
    {
        return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
    }
    // the lists compare by identity and never rename a body; a renamed body is put back in order when read
    static void Insert(cArray<cBody*>& list, cBody* body);
    static bool Remove(cArray<cBody*>& list, cBody* body);
    static void Order(cArray<cBody*>& list);
    cBody* FindSibling(const cString& siblingName) const;
    [[gnu::noinline]] void Aim(const cVector3& direction); // SetDirection's rows, made of direction
    // the models' animation and the children's updates, apart: most bodies have neither, and their update
    // is then a few tests with no further call
    [[gnu::noinline]] void UpdateContents(float step, float dt);
    [[gnu::noinline]] void TransformContents(bool mark); // the same for the transform pass
    // child i as a body, or null for a child that is none
    cBody* ChildBody(int i)
    {
        if (childBodiesSeen != GetChildListChanges()) SeeChildren();
        return childBodies[i];
    }
    [[gnu::noinline]] void SeeChildren();
    // the transform walk over the children from the one at from on, and over the models; with noted, the ones
    // that were not idle are noted as the busy ones from that index on
    void TransformChildrenFrom(int from, bool mark, int* noted);
    void TransformAll(bool mark); // the full walk, which notes the busy ones
    void MergeWoken();            // the busy and the woken children into merged, in child order
    void TransformModelsFrom(int from, bool mark, int* noted);
    void PrefetchForTransform(const cBody* child) const; // harmless for any address
    // the busy lists tell what a pass must reach: nothing woke this body since the walk that noted them (a
    // change of its child list wakes it too) and its world matrix is that of that walk
    bool IsSettled() const { return settledStamp == worldStamp && settledWakes == wakes; }
    // a pass of this body with a parent world of that stamp would reach its busy models only: it runs the
    // body's own pass (skippable), which settled it, its world matrix is current and no child is busy (only
    // the body's full walk settles a body, so a class with a walk of its own never passes, whatever its mark)
    bool OnlyModelsBusy(uint64_t parentWorld) const
    {
        return transformSkippable && !killed && !frozen && !localMoved && parentStamp == parentWorld &&
               busyChildren.GetCount() == 0 && woken.GetCount() == 0 && IsSettled();
    }
    void TransformBusyModels(bool mark); // the busy models of a settled body
    void Wake()                          // this body's lists, and its parent's, no longer hold
    {
        wakes++;
        WakeParent();
    }
    [[gnu::noinline]] void WakeParent(); // this body may no longer be idle: tells the waker
    void MarkMoved()                     // the local matrix was written
    {
        if (localMoved) return; // the parent was woken when it was first written
        localMoved = true;
        WakeParent();
    }
    void ChildListChanged(cModule* child) override;
    // a call of the child's transform with this body's world matrix would change nothing
    bool TransformIdle(const cBody* child) const
    {
        if (!child->transformSkippable) return false;
        if (child->killed || child->frozen) return true;
        return !child->localMoved && child->parentStamp == worldStamp && child->GetChildCount() == 0 &&
               !(child->visible && child->models.GetCount() > 0);
    }
    // the body's own update would change nothing: no kill to see, frozen, or nothing to animate or reach
    bool UpdateDoesNothing(float dt) const
    {
        if (killed) return killedSeen || !(dt > 0);
        return frozen || (GetChildCount() == 0 && !(visible && dt != 0 && models.GetCount() > 0));
    }
    [[gnu::noinline]] void UpdateWork(float step, float dt); // the body's update where it may do something
    // a call of the child's update would change nothing
    static bool UpdateIdle(const cBody* child, float dt)
    {
        if (child->updateAsBody) return child->UpdateDoesNothing(dt);
        return child->updateSkippable && child->GetChildCount() == 0 && child->models.GetCount() == 0;
    }
    // the local translation
    void Place(float x, float y, float z)
    {
        float* at = localMatrix.m + 12;
        // most bodies are put where they already are, step after step: that moves nothing below them
        if (SameBits(at[0], x) && SameBits(at[1], y) && SameBits(at[2], z)) return;
        at[0] = x;
        at[1] = y;
        at[2] = z;
        MarkMoved();
    }
    static uint64_t NextStamp();
    void ComputeWorldMatrix(const cMatrix4& parent, uint64_t from);

    cArray<cModel*> models; // owned
    // beside the models: the update reads them together, for every body on every step
    bool visible;
    bool killed;
    bool killedSeen;
    bool frozen;
    bool localMoved; // the local matrix was written since the world matrix was last computed
    // the rotation rows are the ones SetDirection made of aimedAt (its argument, bit for bit) and nothing
    // wrote them since: aiming there again changes nothing, and costs no frame built
    bool aimHeld;
    bool transformSkippable;
    bool updateSkippable;
    bool updateAsBody;
    cVector3 aimedAt;
    // beside them what a pass reads of a body whose matrices stay as they are
    uint64_t worldStamp;
    uint64_t parentStamp;       // the stamp of the parent world the world matrix was computed from; 0: none
    const cMatrix4* passedFrom; // set by PassTo for the next transform, null otherwise
    uint64_t passedStamp;
    cMatrix4 localMatrix;
    cMatrix4 worldMatrix;
    // the children as bodies (null for a child that is none), in child order, as the child list stood at
    // childBodiesSeen: the passes read them without asking each child what it is
    cArray<cBody*> childBodies;
    uint32_t childBodiesSeen;
    // what the last full transform walk found: the children and models that were not idle (indices). While
    // the body is settled (IsSettled), the others stay idle, and a pass reaches only these.
    cArray<int> busyChildren;
    cArray<int> busyModels;
    uint64_t settledStamp; // the world stamp of that walk; 0: none to rely on
    uint32_t settledWakes;
    uint32_t
        wakes; // counts the changes of its own (its child list too) that may make an idle child or model busy
    // the slots of the children that may no longer be idle since the last pass (in no order, maybe twice)
    cArray<int> woken;
    cArray<int> merged;
    int32_t slot; // the index its parent's last full walk saw it at
    cBody* waker; // that parent, while it holds this body; null otherwise
    // in the waker's busy list: its next pass reaches this body, woken or not, and needs no wake
    bool heldBusy;
    cArray<cBody*> outgoing; // not owned
    cArray<cBody*> incoming; // not owned
    bool wireframeExempt;
};
