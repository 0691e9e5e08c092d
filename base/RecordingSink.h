#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/LoadInterfaces.h"

namespace tessary {

// A sink that keeps everything a load shows: the command line's and the tests'.
struct RecordingSink : LoadSink {
    std::vector<std::string> log;
    std::vector<TextureRow> textures;
    std::vector<MeshRow> meshes;
    std::vector<LightRow> lights;
    std::vector<TreeNode> tree;
    std::vector<std::string> expanded;
    std::string status;
    int eventPoints = 0;

    void ResetOutputs() override {
        textures.clear();
        meshes.clear();
        lights.clear();
        tree.clear();
        expanded.clear();
    }
    void ClearLog() override { log.clear(); }
    void SetStatusText(std::string_view text) override { status = text; }
    void LogLine(std::string_view line) override { log.emplace_back(line); }
    void AddTextureRow(const TextureRow& row) override { textures.push_back(row); }
    void AddMeshRow(const MeshRow& row) override { meshes.push_back(row); }
    void AddLightRow(const LightRow& row) override { lights.push_back(row); }
    void AddTreeNode(const TreeNode& node) override { tree.push_back(node); }
    void SetTreeNodeExpanded(std::string_view key) override { expanded.emplace_back(key); }
    void ProcessEvents() override { ++eventPoints; }
};

}  // namespace tessary
