// Layers and lights: their defaults, the projections, the light record's operations and the body list.
#include "render/cLayer.h"
#include "render/cLight.h"
#include "render/cTexture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// a point given as a row vector through the matrix, divided by w
void Project(const cMatrix4& m, float x, float y, float z, float& outX, float& outY)
{
    // The point is taken with w = 1, so the translation in m[12], m[13] and m[15] is added
    // unscaled. Clip z is not worked out because the cases compare only x and y.
    float px = x * m.m[0] + y * m.m[4] + z * m.m[8] + m.m[12];
    float py = x * m.m[1] + y * m.m[5] + z * m.m[9] + m.m[13];
    float pw = x * m.m[3] + y * m.m[7] + z * m.m[11] + m.m[15];
    outX = px / pw;
    outY = py / pw;
}

TEST(Layer, NewLayerDefaults)
{
    cLayer layer;
    EXPECT_EQ(layer.key, 1000);
    EXPECT_FALSE(layer.useFloatKey);
    EXPECT_EQ(layer.GetTarget(), nullptr);
    EXPECT_FALSE(layer.HasTarget());
    EXPECT_FALSE(layer.IsGui());
    EXPECT_EQ(layer.GetLights(), nullptr);
    EXPECT_EQ(layer.fogColour, 0xFFFFFFFFu);
    EXPECT_EQ(layer.clearColour, 0u);
    EXPECT_EQ(layer.fogMode, 0);
    EXPECT_TRUE(layer.visible);
    EXPECT_FALSE(layer.paused);
    EXPECT_FALSE(layer.enabled);
    EXPECT_EQ(layer.projectionKind, 3);
    EXPECT_EQ(layer.GetBodyCount(), 0);

    // The expected matrix comes from the same PerspectiveFov the layer may use, so the loop pins
    // only the default angle, aspect and depth range. The cotangent checks after it test the
    // function against numbers worked out by hand.
    cMatrix4 expected;
    expected.PerspectiveFov(3.14159265f / 3.0f, 1.6f, 1.0f, 1000.0f);
    for (int i = 0; i < 16; i++)
        EXPECT_FLOAT_EQ(layer.GetProjection().m[i], expected.m[i]) << i;
    // 60 degrees vertically: cot(30°) on the y scale, divided by 1.6 on x
    EXPECT_NEAR(layer.GetProjection().m[5], 1.7320508f, 1e-5f);
    EXPECT_NEAR(layer.GetProjection().m[0], 1.7320508f / 1.6f, 1e-5f);
    // In a 4x4 matrix stored as 16 floats, indices 0, 5, 10 and 15 are the diagonal, so this asks
    // for the identity.
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(layer.GetView().m[i], (i % 5 == 0) ? 1.0f : 0.0f);
}

TEST(Layer, OrthographicPutsTheOriginAtTheTopLeft)
{
    cLayer layer;
    // A new layer already has 0 here. Without this nudge the check below could not show that
    // SetOrthographic resets the view.
    layer.view.m[12] = 5.0f;
    layer.SetOrthographic(1600.0f, 1200.0f, 0.0f, 0.0f);
    EXPECT_EQ(layer.projectionKind, 1);
    EXPECT_EQ(layer.GetView().m[12], 0.0f);
    struct Case
    {
        float x, y, clipX, clipY;
    };
    // Layer y grows downwards and clip y upwards, hence the sign flip: y = 1200 gives 1 - 2 * 1200
    // / 1200 = -1, while x = 800 gives 2 * 800 / 1600 - 1 = 0.
    const Case cases[] = {
        {0, 0, -1, 1},
        {1600, 0, 1, 1},
        {0, 1200, -1, -1},
        {800, 600, 0, 0},
    };
    for (const Case& c : cases)
    {
        float x, y;
        Project(layer.GetProjection(), c.x, c.y, 0.0f, x, y);
        EXPECT_NEAR(x, c.clipX, 1e-5f) << c.x << "," << c.y;
        EXPECT_NEAR(y, c.clipY, 1e-5f) << c.x << "," << c.y;
    }

    // an origin moves the layer's (0, 0) right and down
    layer.SetOrthographic(1600.0f, 1200.0f, 800.0f, 600.0f);
    // The origin is half the layer's size, so (0, 0) lands in the middle of clip space: 2 * 800 /
    // 1600 - 1 = 0.
    float x, y;
    Project(layer.GetProjection(), 0.0f, 0.0f, 0.0f, x, y);
    EXPECT_NEAR(x, 0.0f, 1e-5f);
    EXPECT_NEAR(y, 0.0f, 1e-5f);

    // an orthographic layer keeps its matrix through updates
    cMatrix4 before = layer.projection;
    layer.Update(0.1f);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(layer.projection.m[i], before.m[i]);
}

TEST(Layer, SettersAndTarget)
{
    cLayer layer;
    // Declared after the layer, this texture is destroyed before it. The SetTarget(nullptr) below
    // means the layer no longer points to it by then.
    cTexture target;
    cTexture* texture = &target;
    layer.SetTarget(texture);
    EXPECT_EQ(layer.GetTarget(), texture);
    EXPECT_TRUE(layer.HasTarget());
    layer.SetTarget(nullptr);
    EXPECT_FALSE(layer.HasTarget());

    layer.SetLinearFog(10.0f, 200.0f, 0xFF336699u);
    EXPECT_EQ(layer.fogMode, 1);
    EXPECT_EQ(layer.fogStart, 10.0f);
    EXPECT_EQ(layer.fogEnd, 200.0f);
    EXPECT_EQ(layer.fogColour, 0xFF336699u);
    layer.SetFogOff();
    EXPECT_EQ(layer.fogMode, 0);
    // Switching fog off changes the mode and leaves the start distance as it was.
    EXPECT_EQ(layer.fogStart, 10.0f);
}

TEST(Light, PointAndDirectional)
{
    cLight light;
    EXPECT_EQ(light.type, 0);
    light.SetPoint(1.0f, 2.0f, 3.0f, 0xFF102030u, 0.5f, 10.0f);
    EXPECT_EQ(light.type, 2);
    EXPECT_EQ(light.position.x, 1.0f);
    EXPECT_EQ(light.position.z, 3.0f);
    EXPECT_EQ(light.colour, 0xFF102030u);
    EXPECT_EQ(light.radius, 10.0f);
    // The second vector points away from the light's position and the light was given 0.5, yet a
    // point light answers a flat 1 here.
    EXPECT_EQ(light.GetLambert(cVector3(0, 0, 0), cVector3(0, -1, 0)), 1.0f);

    // The direction is stored normalised: (0, 3, 4) has length 5, giving (0, 0.6, 0.8).
    light.SetDirectional(0.0f, 3.0f, 4.0f, 0xFFFFFFFFu, 2.0f);
    EXPECT_EQ(light.type, 1);
    EXPECT_NEAR(light.direction.y, 0.6f, 1e-6f);
    EXPECT_NEAR(light.direction.z, 0.8f, 1e-6f);
    // The dot product is 0.36 + 0.64 = 1, scaled by the light's 2. The opposite vector would give
    // -2 and is clamped to 0.
    EXPECT_NEAR(light.GetLambert(cVector3(), cVector3(0, 0.6f, 0.8f)), 2.0f, 1e-5f);
    EXPECT_EQ(light.GetLambert(cVector3(), cVector3(0, -0.6f, -0.8f)), 0.0f); // never negative

    // A zero vector has no length to divide by. It has to stay zero, since a NaN would fail these
    // comparisons.
    light.SetDirectional(0.0f, 0.0f, 0.0f, 0xFFFFFFFFu, 1.0f);
    EXPECT_EQ(light.direction.x, 0.0f);
    EXPECT_EQ(light.direction.y, 0.0f);
    EXPECT_EQ(light.direction.z, 0.0f);
}

} // namespace
