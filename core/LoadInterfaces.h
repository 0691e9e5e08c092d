#pragma once

#include <string>
#include <string_view>

namespace tessary {

// The option controls, read by the readers at the moment they need them.
class LoadOptions {
public:
    virtual ~LoadOptions() = default;
    virtual bool ExtractObjects() const = 0;   // "Extract Objects"
    virtual bool ExtractTextures() const = 0;  // "Extract Textures"
    virtual bool ShowHierarchy() const = 0;    // "Show Hierarchy"
    virtual bool ReverseUV() const = 0;        // "Reverse UV"
    virtual std::string LoDText() const = 0;   // "LoD to Extract"
    virtual std::string StartWithText() const = 0;  // "Start With"
    virtual bool DebugToFile() const = 0;      // "Debug to File"
};

// Options held as plain values: the command line's and the tests'.
struct FixedOptions : LoadOptions {
    bool extractObjects = false;
    bool extractTextures = false;
    bool showHierarchy = false;
    bool reverseUV = false;
    std::string lodText = "0";
    std::string startWithText = "0";
    bool debugToFile = false;

    bool ExtractObjects() const override { return extractObjects; }
    bool ExtractTextures() const override { return extractTextures; }
    bool ShowHierarchy() const override { return showHierarchy; }
    bool ReverseUV() const override { return reverseUV; }
    std::string LoDText() const override { return lodText; }
    std::string StartWithText() const override { return startWithText; }
    bool DebugToFile() const override { return debugToFile; }
};

// One row of the texture list: "Name", "Type", "Format", "Size".
struct TextureRow {
    std::string name, type, format, size;
};

// One row of the mesh list: "Name", "LoD", "Type".
struct MeshRow {
    std::string name, lod, type;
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
    virtual void AddTreeNode(const TreeNode&) {}
    virtual void SetTreeNodeExpanded(std::string_view /*key*/) {}
    virtual void RefreshTree() {}
    // Between top-level readers: let the window repaint and take input.
    virtual void ProcessEvents() {}
};

}  // namespace tessary
