/*
 * Manages the tree of loaded nodes: deletion, lookup by name, changes to the meshes, and the
 * transform pass. Lookups and bulk changes go through the flat node list, whereas transforms
 * follow the tree, so both must be emptied together, which DeleteNodes does. In a pass the object
 * updates its world matrix, then its children without models, then those with models, and last its
 * own models.
 */
#include "scene/cAnimatedObject.h"

#include "render/cMaterial.h"
#include "render/cModel.h"
#include "render/cRenderer.h"
#include "render/cResourceManager.h"
#include "scene/cSkin.h"

#include <cstring>

cAnimatedObject::cAnimatedObject() : modelScale(1.0f)
{
    type = "ANIMATEDOBJECT";
    DisableSave();
}

cAnimatedObject::~cAnimatedObject()
{
    DisableSave();
    DeleteNodes();
    nodes.Clear();
}

void cAnimatedObject::DeleteNodes()
{
    // a node whose parent was never found hangs nowhere in the tree; the object deletes it with the rest
    cArray<cBone*> loose;
    // Collected before the tree goes: afterwards the entries of attached nodes point to deleted
    // objects and cannot be asked for a parent.
    for (int i = 0; i < nodes.GetCount(); i++)
        if (!nodes[i]->GetParent()) loose.Add(nodes[i]);
    // Named with its class because the virtual DeleteChildren leads back to this method and would
    // recurse without end.
    cBone::DeleteChildren();
    for (int i = 0; i < loose.GetCount(); i++)
    {
        // A loose node can have children of its own, which go with it.
        loose[i]->DeleteChildren();
        delete loose[i];
    }
    loose.Clear();
    nodes.SetCount(0);
}

void cAnimatedObject::DeleteChildren()
{
    DeleteNodes();
}

void cAnimatedObject::Unload()
{
    DisableSave();
    DeleteNodes();
}

cBone* cAnimatedObject::FindNode(const cString& name) const
{
    return FindNode(name.CStr());
}

cBone* cAnimatedObject::FindNode(const char* name) const
{
    // With several nodes of one name, the one created first is found.
    for (int i = 0; i < nodes.GetCount(); i++)
        if (nodes[i]->GetName() == name) return nodes[i];
    return nullptr;
}

void cAnimatedObject::SetMaterial(cMaterial* material)
{
    // Only model 0 of a node is treated as its mesh, here and in the methods below.
    for (int i = 0; i < nodes.GetCount(); i++)
    {
        if (nodes[i]->GetModelCount() == 0) continue;
        cModel* model = nodes[i]->GetModel(0);
        for (int s = 0; s < model->GetSlotCount(); s++)
            model->AssignSlotMaterial(s, material);
    }
}

void cAnimatedObject::SetMaterialByName(const cString& name)
{
    cRenderer* renderer = cRenderer::GetRenderer();
    cResourceManager* resources = renderer ? renderer->GetResourceManager() : nullptr;
    SetMaterial(resources ? resources->GetMaterial(name, true) : nullptr);
}

void cAnimatedObject::SetSlotMaterial(const cString& slotName, const cString& materialName)
{
    for (int i = 0; i < nodes.GetCount(); i++)
    {
        if (nodes[i]->GetModelCount() == 0) continue;
        cModel* model = nodes[i]->GetModel(0);
        int slot = model->FindSlot(slotName);
        if (slot >= 0) model->SetSlotMaterial(slot, materialName);
    }
}

void cAnimatedObject::FadeTo(uint32_t colour, float seconds)
{
    for (int i = 0; i < nodes.GetCount(); i++)
        if (nodes[i]->GetModelCount() > 0) nodes[i]->GetModel(0)->FadeTo(colour, seconds);
}

void cAnimatedObject::SetColor(uint32_t colour)
{
    for (int i = 0; i < nodes.GetCount(); i++)
        if (nodes[i]->GetModelCount() > 0) nodes[i]->GetModel(0)->SetColor(colour);
}

void cAnimatedObject::RefreshSkin()
{
    for (int i = 0; i < nodes.GetCount(); i++)
        if (nodes[i]->GetModelCount() > 0)
            if (cSkin* skin = dynamic_cast<cSkin*>(nodes[i]->GetModel(0))) skin->ForceSkinning();
}

void cAnimatedObject::SetSkinInterval(int n)
{
    for (int i = 0; i < nodes.GetCount(); i++)
        if (nodes[i]->GetModelCount() > 0)
            if (cSkin* skin = dynamic_cast<cSkin*>(nodes[i]->GetModel(0))) skin->SetSkinningInterval(n);
}

void cAnimatedObject::UpdateTransform(const cMatrix4& parent, bool mark)
{
    // Returns before the world matrix is computed, so nothing below the object is passed either.
    if (IsKilled() || IsFrozen())
    {
        ForgetPassed();
        return;
    }
    UpdateWorldMatrix(parent);
    if (GetChildCount() == 0 && GetModelCount() == 0)
    {
        TakeBind(); // an object with nothing loaded
        // with its bind taken, the pass of an object with nothing below it is the body's
        SetTransformSkippable(true);
        return;
    }
    TransformNodes(mark);
}

void cAnimatedObject::TransformNodes(bool mark)
{
    // The two loops split the children by whether they have models, so each child is passed once.
    // Only direct children are ordered this way; a mesh deeper in a bone's subtree is passed with
    // that subtree.
    const cMatrix4& world = GetWorldMatrix();
    // every bone subtree first, so that the skins below deform with this pass's skeleton
    for (int i = 0; i < GetChildCount(); i++)
    {
        cBody* child = cBody::Of(GetChild(i));
        if (!child || child->GetModelCount() > 0) continue;
        PassTo(child);
        if (cBone* bone = child->AsBone())
            bone->UpdateTransformRoot(world, mark);
        else
            child->UpdateTransform(world, mark);
    }
    for (int i = 0; i < GetChildCount(); i++)
    {
        cBody* child = cBody::Of(GetChild(i));
        if (!child || child->GetModelCount() == 0) continue;
        PassTo(child);
        child->UpdateTransform(world, mark);
    }
    if (IsVisible()) TransformModels(mark);
    TakeBind();
    SetTransformSkippable(true);
}
