// modelmake: turns a model recipe into a text model (.v3dt) and, when the recipe has keys, a text
// animation (.vant), in the exporter's axes that the game's loader turns back.
//
// The recipe's frame has x and y on the ground and z up; sizes are in model units. Commands:
//   root|node|bone|mesh NAME [PARENT]   a node (the parent defaults to the scene root)
//   at X Y Z                            the node's neutral position
//   slot NAME [TEXTURE]                 the material slot the following shapes go into
//   colour R G B [A]                    the vertex colour of the following shapes (0 to 255)
//   weight BONE                         the following vertices follow that bone
//   box CX CY CZ SX SY SZ               a box around its centre
//   cylinder CX CY Z0 R H [SIDES]       an upright closed cylinder standing at Z0
//   sphere CX CY CZ R [SIDES]           a sphere
//   lathe CX CY SIDES Z R Z R ...       an upright profile turned about its axis (open at both ends
//                                       unless a radius is 0)
//   key NODE FRAME X Y Z                a position key of the animation (15 frames a second)
//
// Usage: modelmake RECIPE OUT.v3dt [OUT.vant]; OUT.v3dt "-" writes the animation alone (a recipe that
// names the nodes of another model and keys them: a second animation of that model)
#include "common/Recipe.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{

const double PI = 3.14159265358979323846;

struct Vec
{
    double x = 0, y = 0, z = 0;
};

Vec Cross(Vec a, Vec b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(Vec a, Vec b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec Unit(Vec a)
{
    double l = std::sqrt(Dot(a, a));
    return l > 0 ? Vec{a.x / l, a.y / l, a.z / l} : Vec{0, 0, 1};
}

struct Vertex
{
    Vec position, normal;
    double u = 0, v = 0;
    int colour[4] = {255, 255, 255, 255};
    int bone = -1;
};

struct Slot
{
    std::string name, texture;
    std::vector<int> triangles;
};

struct Node
{
    std::string kind, name, parent;
    Vec at;
    bool mesh = false;
    std::vector<Vertex> vertices;
    std::vector<int> indices; // three per triangle, facing outwards in the recipe's frame
    std::vector<Slot> slots;
    std::vector<std::string> bones;
};

struct Key
{
    std::string node;
    int frame;
    Vec at;
};

struct Builder
{
    Node* node = nullptr;
    int colour[4] = {255, 255, 255, 255};
    int bone = -1;

    int Add(Vec p, Vec n, double u, double v)
    {
        Vertex vertex;
        vertex.position = p;
        vertex.normal = Unit(n);
        vertex.u = u;
        vertex.v = v;
        for (int c = 0; c < 4; c++)
            vertex.colour[c] = colour[c];
        vertex.bone = bone;
        node->vertices.push_back(vertex);
        return int(node->vertices.size()) - 1;
    }
    void Triangle(int a, int b, int c)
    {
        if (node->slots.empty()) node->slots.push_back({"body", "", {}});
        node->slots.back().triangles.push_back(int(node->indices.size() / 3));
        node->indices.insert(node->indices.end(), {a, b, c});
    }
    // a quad a b c d running anticlockwise seen from outside
    void Quad(int a, int b, int c, int d)
    {
        Triangle(a, b, c);
        Triangle(a, c, d);
    }
    void Face(Vec o, Vec du, Vec dv)
    {
        Vec n = Cross(du, dv);
        auto at = [&](double s, double t) {
            return Vec{o.x + s * du.x + t * dv.x, o.y + s * du.y + t * dv.y, o.z + s * du.z + t * dv.z};
        };
        int a = Add(at(0, 0), n, 0, 0), b = Add(at(1, 0), n, 1, 0), c = Add(at(1, 1), n, 1, 1),
            d = Add(at(0, 1), n, 0, 1);
        Quad(a, b, c, d);
    }
    void Box(Vec c, Vec s)
    {
        Vec lo{c.x - s.x / 2, c.y - s.y / 2, c.z - s.z / 2};
        Vec X{s.x, 0, 0}, Y{0, s.y, 0}, Z{0, 0, s.z};
        Face(lo, Y, X);                       // bottom
        Face({lo.x, lo.y, lo.z + s.z}, X, Y); // top
        Face(lo, X, Z);                       // front (-y)
        Face({lo.x, lo.y + s.y, lo.z}, Z, X); // back (+y)
        Face(lo, Z, Y);                       // left (-x)
        Face({lo.x + s.x, lo.y, lo.z}, Y, Z); // right (+x)
    }
    // rings of (z, r) turned about the upright axis through (cx, cy); normals from the profile
    void Lathe(double cx, double cy, int sides, const std::vector<std::pair<double, double>>& profile)
    {
        int rings = int(profile.size());
        std::vector<int> first;
        for (int r = 0; r < rings; r++)
        {
            // the profile's slope at this ring gives the normal's tilt
            int p = r > 0 ? r - 1 : r, q = r + 1 < rings ? r + 1 : r;
            double dz = profile[q].first - profile[p].first, dr = profile[q].second - profile[p].second;
            first.push_back(int(node->vertices.size()));
            for (int s = 0; s <= sides; s++)
            {
                double a = 2 * PI * s / sides;
                Vec radial{std::cos(a), std::sin(a), 0};
                Vec p3{cx + profile[r].second * radial.x, cy + profile[r].second * radial.y,
                       profile[r].first};
                Vec n{radial.x * dz, radial.y * dz, -dr};
                Add(p3, n, double(s) / sides, rings > 1 ? double(r) / (rings - 1) : 0);
            }
        }
        for (int r = 0; r + 1 < rings; r++)
            for (int s = 0; s < sides; s++)
            {
                int a = first[r] + s, b = first[r] + s + 1, c = first[r + 1] + s + 1, d = first[r + 1] + s;
                // a ring of radius 0 makes one of the two triangles empty
                if (profile[r].second > 0) Triangle(a, b, c);
                if (profile[r + 1].second > 0) Triangle(a, c, d);
            }
    }
    void Disc(double cx, double cy, double z, double r, int sides, bool up)
    {
        Vec n{0, 0, up ? 1.0 : -1.0};
        int centre = Add({cx, cy, z}, n, 0.5, 0.5);
        int start = int(node->vertices.size());
        for (int s = 0; s <= sides; s++)
        {
            double a = 2 * PI * s / sides;
            Add({cx + r * std::cos(a), cy + r * std::sin(a), z}, n, 0.5 + 0.5 * std::cos(a),
                0.5 + 0.5 * std::sin(a));
        }
        for (int s = 0; s < sides; s++)
            if (up)
                Triangle(centre, start + s, start + s + 1);
            else
                Triangle(centre, start + s + 1, start + s);
    }
};

// the exporter's frame: the loader negates x and turns the object by -90 degrees about x, so a recipe
// point (x, y, z) with z up, which the engine holds as (x, y, -z), is written (-x, z, y)
void Point(std::ostream& out, Vec p)
{
    out << -p.x + 0.0 << ' ' << p.z + 0.0 << ' ' << p.y + 0.0 << '\n';
}

// the engine reads lines ending in CR LF only
bool Save(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary);
    for (char c : text)
        file << (c == '\n' ? "\r\n" : std::string(1, c));
    file.close();
    return bool(file);
}

bool WriteModel(const std::string& path, const std::vector<Node>& nodes)
{
    std::ostringstream out;
    out.precision(6);
    for (const Node& node : nodes)
    {
        out << '*' << node.kind << ' ' << node.name << '\n';
        out << "*PARENT " << node.parent << '\n';
        if (node.at.x != 0 || node.at.y != 0 || node.at.z != 0)
        {
            out << "*NEUTRALPOS ";
            Point(out, node.at);
        }
        if (!node.mesh) continue;
        out << "*VERTICES " << node.vertices.size() << '\n';
        for (const Vertex& v : node.vertices)
            Point(out, v.position);
        // the engine's frame is the recipe's mirrored in z, so a triangle running anticlockwise from
        // outside here runs the other way there: the loader's reversal of each row (a b c becomes a c b)
        // is that turn, and the row keeps the recipe's order
        out << "*INDICES " << node.indices.size() / 3 << '\n';
        for (size_t t = 0; t + 2 < node.indices.size(); t += 3)
            out << node.indices[t] << ' ' << node.indices[t + 1] << ' ' << node.indices[t + 2] << '\n';
        out << "*NORMALS\n";
        for (const Vertex& v : node.vertices)
            Point(out, v.normal);
        out << "*VERTEXCOLORS\n";
        for (const Vertex& v : node.vertices)
            out << v.colour[0] << ' ' << v.colour[1] << ' ' << v.colour[2] << ' ' << v.colour[3] << '\n';
        out << "*UVS\n";
        for (const Vertex& v : node.vertices)
            out << v.u << ' ' << 1 - v.v << '\n';
        for (const Slot& slot : node.slots)
        {
            out << "*CLUSTER " << slot.name << '\n';
            if (!slot.texture.empty()) out << "*TEXTURE Textures/" << slot.texture << ".tga\n";
            for (int t : slot.triangles)
                out << t << '\n';
        }
        if (!node.bones.empty())
        {
            out << "*DEFORMERS\n";
            for (const std::string& bone : node.bones)
                out << bone << '\n';
            out << "*WEIGHTS\n";
            for (const Vertex& v : node.vertices)
            {
                for (size_t b = 0; b < node.bones.size(); b++)
                    out << (b ? " " : "") << (int(b) == v.bone ? 1 : 0);
                out << '\n';
            }
        }
    }
    return Save(path, out.str());
}

bool WriteAnimation(const std::string& path, const std::vector<Node>& nodes, const std::vector<Key>& keys)
{
    std::ostringstream out;
    out.precision(6);
    for (const Node& node : nodes)
    {
        bool any = false;
        for (const Key& key : keys)
        {
            if (key.node != node.name) continue;
            if (!any) out << '*' << node.kind << ' ' << node.name << '\n';
            any = true;
            out << "*LOCALPOS " << key.frame << ' ';
            Point(out, key.at);
        }
    }
    return Save(path, out.str());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4)
    {
        std::fprintf(stderr, "usage: modelmake RECIPE OUT.v3dt [OUT.vant]\n");
        return 2;
    }
    tools::Recipe recipe;
    if (!recipe.Load(argv[1])) return 1;
    std::vector<Node> nodes;
    std::vector<Key> keys;
    Builder build;
    std::map<std::string, int> known;
    bool ok = true;
    // the numbers of a line from index on
    auto numbers = [&](const tools::RecipeLine& line, size_t from, size_t count, std::vector<double>& out)
    {
        out.assign(count, 0);
        for (size_t i = 0; i < count; i++)
            if (!recipe.Number(line, from + i, out[i])) return false;
        return true;
    };
    for (const tools::RecipeLine& line : recipe.Lines())
    {
        const std::string& c = line.words[0];
        std::vector<double> n;
        auto needMesh = [&]()
        {
            if (build.node && build.node->mesh) return true;
            recipe.Fail(line.number, "'" + c + "' needs a mesh");
            return false;
        };
        if (c == "root" || c == "node" || c == "bone" || c == "mesh")
        {
            if (!recipe.HasWord(line, 1))
            {
                ok = false;
                continue;
            }
            const std::string& name = line.words[1];
            std::string parent = line.words.size() > 2 ? line.words[2] : "Scene_Root";
            if (known.count(name))
            {
                recipe.Fail(line.number, "a second node '" + name + "'");
                ok = false;
                continue;
            }
            if (parent != "Scene_Root" && !known.count(parent))
            {
                recipe.Fail(line.number, "no node '" + parent + "' before this line");
                ok = false;
                continue;
            }
            Node node;
            node.kind = c == "root" ? "ROOT" : c == "node" ? "MODEL" : c == "bone" ? "BONE" : "MESH";
            node.name = name;
            node.parent = parent;
            node.mesh = c == "mesh";
            known[name] = int(nodes.size());
            nodes.push_back(node);
            build.node = &nodes.back();
            build.bone = -1;
            for (int k = 0; k < 4; k++)
                build.colour[k] = 255;
        }
        else if (c == "at")
        {
            if (!build.node)
            {
                recipe.Fail(line.number, "'at' needs a node");
                ok = false;
                continue;
            }
            if (!numbers(line, 1, 3, n))
            {
                ok = false;
                continue;
            }
            build.node->at = {n[0], n[1], n[2]};
        }
        else if (c == "slot")
        {
            if (!needMesh() || !recipe.HasWord(line, 1))
            {
                ok = false;
                continue;
            }
            build.node->slots.push_back({line.words[1], line.words.size() > 2 ? line.words[2] : "", {}});
        }
        else if (c == "colour")
        {
            if (!numbers(line, 1, 3, n))
            {
                ok = false;
                continue;
            }
            double a = 255;
            if (line.words.size() > 4 && !recipe.Number(line, 4, a))
            {
                ok = false;
                continue;
            }
            n.push_back(a);
            for (int k = 0; k < 4; k++)
                build.colour[k] = n[k] < 0 ? 0 : n[k] > 255 ? 255 : int(n[k]);
        }
        else if (c == "weight")
        {
            if (!needMesh() || !recipe.HasWord(line, 1))
            {
                ok = false;
                continue;
            }
            if (!known.count(line.words[1]))
            {
                recipe.Fail(line.number, "no node '" + line.words[1] + "'");
                ok = false;
                continue;
            }
            auto& bones = build.node->bones;
            size_t b = 0;
            while (b < bones.size() && bones[b] != line.words[1])
                b++;
            if (b == bones.size()) bones.push_back(line.words[1]);
            build.bone = int(b);
        }
        else if (c == "box")
        {
            if (!needMesh() || !numbers(line, 1, 6, n))
            {
                ok = false;
                continue;
            }
            build.Box({n[0], n[1], n[2]}, {n[3], n[4], n[5]});
        }
        else if (c == "cylinder" || c == "sphere")
        {
            size_t fixed = c == "cylinder" ? 5 : 4;
            if (!needMesh() || !numbers(line, 1, fixed, n))
            {
                ok = false;
                continue;
            }
            double sides = 12;
            if (line.words.size() > fixed + 1 && !recipe.Number(line, fixed + 1, sides))
            {
                ok = false;
                continue;
            }
            int s = sides < 3 ? 3 : sides > 256 ? 256 : int(sides);
            if (c == "cylinder")
            {
                build.Lathe(n[0], n[1], s, {{n[2], n[3]}, {n[2] + n[4], n[3]}});
                build.Disc(n[0], n[1], n[2], n[3], s, false);
                build.Disc(n[0], n[1], n[2] + n[4], n[3], s, true);
            }
            else
            {
                std::vector<std::pair<double, double>> profile;
                int rings = s / 2 < 2 ? 2 : s / 2;
                for (int r = 0; r <= rings; r++)
                {
                    double a = PI * r / rings;
                    // the poles exactly on the axis, so that their empty triangles are left out
                    profile.push_back(
                        {n[2] - n[3] * std::cos(a), r == 0 || r == rings ? 0.0 : n[3] * std::sin(a)});
                }
                build.Lathe(n[0], n[1], s, profile);
            }
        }
        else if (c == "lathe")
        {
            if (!needMesh() || !numbers(line, 1, 3, n))
            {
                ok = false;
                continue;
            }
            size_t count = line.words.size() - 4;
            if (count < 4 || count % 2)
            {
                recipe.Fail(line.number, "'lathe' needs pairs of height and radius, two at least");
                ok = false;
                continue;
            }
            std::vector<double> p;
            if (!numbers(line, 4, count, p))
            {
                ok = false;
                continue;
            }
            std::vector<std::pair<double, double>> profile;
            for (size_t i = 0; i < count; i += 2)
                profile.push_back({p[i], p[i + 1]});
            build.Lathe(n[0], n[1], n[2] < 3 ? 3 : int(n[2]), profile);
        }
        else if (c == "key")
        {
            if (!recipe.HasWord(line, 1) || !numbers(line, 2, 4, n))
            {
                ok = false;
                continue;
            }
            if (!known.count(line.words[1]))
            {
                recipe.Fail(line.number, "no node '" + line.words[1] + "'");
                ok = false;
                continue;
            }
            keys.push_back({line.words[1], int(n[0]), {n[1], n[2], n[3]}});
        }
        else
        {
            recipe.Fail(line.number, "unknown command '" + c + "'");
            ok = false;
        }
        if (build.node && build.node->vertices.size() > 65536)
        {
            recipe.Fail(line.number,
                        "mesh '" + build.node->name + "' has more vertices than 16-bit indices address");
            ok = false;
        }
    }
    if (!ok) return 1;
    if (std::string(argv[2]) != "-" && !WriteModel(argv[2], nodes))
    {
        std::fprintf(stderr, "%s: cannot write the model.\n", argv[2]);
        return 1;
    }
    if (argc == 4 && !WriteAnimation(argv[3], nodes, keys))
    {
        std::fprintf(stderr, "%s: cannot write the animation.\n", argv[3]);
        return 1;
    }
    return 0;
}
