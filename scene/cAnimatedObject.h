// A loaded skeletal model placed in the scene: the root bone of a tree of bones and mesh nodes built from a
// model file, with animations in its bones' tracks. It keeps the flat list of the nodes it loaded, the
// model scale of its loads, and puts materials and colours on its meshes. Playback is the bones' own.
#pragma once

#include "base/cArray.h"
#include "base/cString.h"
#include "scene/cBone.h"

#include <cstdint>

class cMaterial;

class cAnimatedObject : public cBone
{
public:
    cAnimatedObject();
    ~cAnimatedObject() override; // deletes the whole tree

    void Unload();
    void DeleteChildren() override; // the tree and the node list together: no node is left dangling
    cBone* FindNode(const cString& name) const;          // the first node loaded under that name
    cBone* FindNode(const char* name) const;             // the same, with no string made of the name
    int AddNode(cBone* node) { return nodes.Add(node); } // the loaders append every node they create
    int GetNodeCount() const { return nodes.GetCount(); }
    cBone* GetNode(int i) const { return nodes[i]; }
    float GetModelScale() const { return modelScale; }

    void SetMaterial(cMaterial* material); // every slot of every mesh
    void SetMaterialByName(const cString& name);
    void SetSlotMaterial(const cString& slotName, const cString& materialName);
    void FadeTo(uint32_t colour, float seconds); // the first model of every node with models
    void SetColor(uint32_t colour);
    void RefreshSkin();          // every mesh skins again at its next transform pass
    void SetSkinInterval(int n); // every mesh skins on every n-th transform pass only; 0 or 1: on each

    void UpdateTransform(const cMatrix4& parent, bool mark) override; // bone subtrees before meshes

    // model and animation files
    void LoadModel(float scale, uint32_t tint, const cString& name);
    void LoadAnimation(int slot, bool loop, float speed, const cString& name);
    void Load(const cString& model, const cString& animation, const cString& material, float scale, bool loop,
              bool pingPong, float speed);

private:
    // the nodes and the object's own models, apart so that an object with nothing loaded returns at once
    [[gnu::noinline]] void TransformNodes(bool mark);
    void DeleteNodes(); // the tree and any node left outside it
    bool ReadTextModel(const cString& name);
    bool WriteBinaryModel(const cString& name);
    bool ReadBinaryModel(const cString& name);
    void FinishModel(uint32_t tint);

    float modelScale;
    cArray<cBone*> nodes; // in creation order; the module tree owns those attached to it
};
