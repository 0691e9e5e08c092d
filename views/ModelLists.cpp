/*
 * Builds the rows for a model's textures, meshes and lights, and flattens its tree into outline
 * lines. The row functions format each cell as text, so a row keeps no tie to the model beyond the
 * table indices in a mesh row. ListsOf gathers them and builds the tree only on request.
 * TreeOutline works on the nodes alone, and its lines point into the vector it was given, which
 * has to outlive them.
 */
#include "views/ModelLists.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "base/NumberFormat.h"

namespace tessary {

namespace {

bool IsDXT(std::string_view sType) { return sType.substr(0, 3) == "DXT"; }

// A list holding only its empty entry 0 names no texture.
std::string TypeColumn(const std::vector<std::string>& names, size_t index) {
    if (names.size() < 2 || index >= names.size()) return "No Name";
    return names[index];
}

std::string Triple(const std::array<float, 3>& t) {
    return FormatFloat(t[0]) + ", " + FormatFloat(t[1]) + ", " + FormatFloat(t[2]);
}

}  // namespace

std::vector<TextureRow> TextureRows(const HodModel& model) {
    std::vector<TextureRow> rows;
    const std::vector<LMIPRecord>& textures = model.textures.LMIP;
    for (size_t k = 0; k < textures.size(); ++k) {
        const LMIPRecord& t = textures[k];
        // A texture of an unknown format has no levels to give its size.
        const std::string format = IsDXT(t.sType)      ? "DDS (" + t.sType + ")"
                                   : t.sType == "8888" ? std::string("TGA")
                                                       : "Unknown (" + t.sType + ")";
        const std::string size =
            t.MIP.empty() ? std::string() : std::to_string(t.MIP[0].nWidth) + " x " + std::to_string(t.MIP[0].nHeight);
        rows.push_back({t.sDDSLongName, TypeColumn(model.materials.textureNames, k), format, size});
    }
    // The stars' texture is a file of the game, not in this one.
    for (const BgsgRecord& group : model.starGroups) rows.push_back({group.sTexture, "stars", "game file", ""});
    return rows;
}

std::vector<MeshRow> MeshRows(const HodModel& model) {
    struct Mesh {
        int64_t offset;
        const MULTRecord* mult;
        const GOBGRecord* gobg;
    };
    std::vector<Mesh> meshes;
    for (const MULTRecord& m : model.meshes.MULT) meshes.push_back({m.offset, &m, nullptr});
    for (const GOBGRecord& g : model.meshes.GOBG) meshes.push_back({g.offset, nullptr, &g});
    // The two kinds come from separate tables, and sorting by offset merges them. Being stable,
    // the sort leaves equal offsets in table order, MULT before GOBG.
    std::stable_sort(meshes.begin(), meshes.end(), [](const Mesh& a, const Mesh& b) { return a.offset < b.offset; });
    std::vector<MeshRow> rows;
    for (const Mesh& m : meshes) {
        // A MULT mesh without levels gives no row. The pointer subtraction yields the table index
        // because `mult` points into that same vector. GOBG rows leave both indices at -1.
        if (m.mult)
            for (size_t k = 0; k < m.mult->BMSH.size(); ++k)
                rows.push_back({m.mult->sName, FormatInt(m.mult->BMSH[k].nLoD), m.mult->sMULT,
                                static_cast<int>(m.mult - model.meshes.MULT.data()), static_cast<int>(k)});
        else
            rows.push_back({m.gobg->sName, FormatInt(m.gobg->nLoD), m.gobg->sGOBG});
    }
    return rows;
}

std::vector<LightRow> LightRows(const HodModel& model) {
    std::vector<LightRow> rows;
    for (const LiteRecord& lite : model.lights)
        for (const LiteLight& l : lite.lights)
            rows.push_back({l.sName, LightKindText(l.nType), Triple(l.Position), Triple(l.Colour)});
    return rows;
}

ModelLists ListsOf(const HodModel& model, bool withTree) {
    ModelLists lists{TextureRows(model), MeshRows(model), LightRows(model), {}};
    if (withTree) lists.tree = HierarchyNodes(model);
    return lists;
}

std::vector<OutlineLine> TreeOutline(const std::vector<HierarchyNode>& nodes) {
    // All keys are gathered first, since a child may stand before its parent in the list.
    std::unordered_set<std::string> keys;
    for (const HierarchyNode& n : nodes) keys.insert(n.node.key);
    std::unordered_map<std::string, std::vector<size_t>> children;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const std::string& parent = nodes[i].node.parentKey;
        // The empty key serves as the top level and collects the nodes whose parent is unknown.
        children[keys.count(parent) ? parent : std::string()].push_back(i);
    }
    // Depth first without recursion: the depth is bounded by the node count.
    struct Item {
        size_t node;
        int depth;
    };
    std::vector<Item> stack;
    auto push = [&](const std::string& key, int depth) {
        const auto it = children.find(key);
        if (it == children.end()) return;
        // Pushed in reverse because the stack gives back the last one first: children 4, 7, 9 go
        // on as 9, 7, 4 and come off as 4, 7, 9.
        for (auto k = it->second.rbegin(); k != it->second.rend(); ++k) stack.push_back({*k, depth});
    };
    push(std::string(), 0);
    std::vector<OutlineLine> lines;
    std::vector<bool> seen(nodes.size(), false);
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        // Two nodes with the same key push the same children twice; this lists each child once.
        if (seen[item.node]) continue;
        seen[item.node] = true;
        lines.push_back({item.depth, &nodes[item.node]});
        // The empty key would fetch the top-level list, so a node without a key must not push.
        if (!nodes[item.node].node.key.empty()) push(nodes[item.node].node.key, item.depth + 1);
    }
    return lines;
}

}  // namespace tessary
