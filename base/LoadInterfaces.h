#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessary {

// The options of one load, taken once when it starts: the window's option
// controls, the command line's flags.
struct LoadOptions {
    bool extractObjects = false;   // "Extract Objects"
    bool extractTextures = false;  // "Extract Textures"
    bool showHierarchy = false;    // "Show Hierarchy"
    bool reverseUV = false;        // "Reverse UV"
    std::string lodText = "0";     // "LoD to Extract"
    std::string startWithText = "0";  // "Start With"
    bool debugToFile = false;      // "Debug to File"
};

// One row of the texture list: "Name", "Type", "Format", "Size".
struct TextureRow {
    std::string name, type, format, size;
};

// One row of the mesh list: "Name", "LoD", "Type".
struct MeshRow {
    std::string name, lod, type;
};

// One row of a list of lights: "Name", "Kind", "Position", "Colour".
struct LightRow {
    std::string name, kind, position, colour;
};

// One node of the hierarchy tree. An empty parent key makes a top-level node.
struct TreeNode {
    std::string parentKey;
    std::string key;
    std::string text;
};

// What a load shows. Texts are as read from the file (8-bit, Windows-1252);
// a front end converts them for display. Every method has a do-nothing default.
class LoadSink {
public:
    virtual ~LoadSink() = default;
    // Step 1 of a load: empty the lists, the tree and the two count boxes.
    virtual void ResetOutputs() {}
    // Step 4: empty the log (only once the HOD file has opened).
    virtual void ClearLog() {}
    // The status bar's text: the HOD path at the start, the outcome at the end.
    virtual void SetStatusText(std::string_view) {}
    // Step 6: the progress bar back to empty.
    virtual void ResetProgress() {}
    virtual void LogLine(std::string_view) {}
    virtual void AddTextureRow(const TextureRow&) {}
    virtual void AddMeshRow(const MeshRow&) {}
    virtual void AddLightRow(const LightRow&) {}
    virtual void AddTreeNode(const TreeNode&) {}
    virtual void SetTreeNodeExpanded(std::string_view /*key*/) {}
    virtual void RefreshTree() {}
    // After each chunk: how far the walk has come, in bytes of the file.
    virtual void SetProgress(int64_t /*walked*/, int64_t /*total*/) {}
    // After each chunk: let the window repaint and take input.
    virtual void ProcessEvents() {}
};

}  // namespace tessary
