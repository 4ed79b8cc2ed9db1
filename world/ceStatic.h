// A scenery prop: a body showing one loaded model, named by its property "Model" ("0" or empty: none). The
// model is an animated object, a child module of the prop made by Init; the prop does not animate it itself.
#pragma once

#include "render/cBody.h"

class cAnimatedObject;

class ceStatic : public cBody
{
public:
    static constexpr int kModelProperty = 23;

    ceStatic();
    ~ceStatic() override; // the model object first, while its node list still names live nodes

    cBody* Spawn(const cString& newName) override;
    void Init() override; // creates the empty model object
    void UpdateProperty(cProperty* property) override;
    void CommitProperty(cProperty* property) override; // "Model" unloads, then loads the named model

    cAnimatedObject* GetModelObject() const { return modelObject; }

protected:
    cAnimatedObject* modelObject; // a child module; null before Init
};
