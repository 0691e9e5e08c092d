#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessary {

// The files "Extract Textures" writes: DDS (TGA for 8888 textures) as the
// levels stand in the file, PNG decoded from the first level, or both.
enum class TextureFileFormat { Dds, Png, Both };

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
    bool extractGltf = false;      // "Extract glTF": the whole model as one .glb file
    bool allLevels = false;        // "LoD to Extract" reads "all": the .glb holds every level
    TextureFileFormat textureFormat = TextureFileFormat::Dds;  // beside "Extract Textures"

    // "LoD to Extract" as typed: "all" (any case, blanks around it) chooses
    // every level for the .glb, and level 0 for the OBJ files; any other
    // text is the level's number.
    void SetLodText(std::string text) {
        std::string_view t = text;
        while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
        while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
        allLevels = t.size() == 3 && (t[0] | 0x20) == 'a' && (t[1] | 0x20) == 'l' && (t[2] | 0x20) == 'l';
        lodText = allLevels ? "0" : std::move(text);
    }
    bool WritesDdsTextures() const { return textureFormat != TextureFileFormat::Png; }
    bool WritesPngTextures() const { return textureFormat != TextureFileFormat::Dds; }
};

// What a load shows while it runs: its log lines, its progress and the points
// where a front end may take events. The lists and the tree are shown from
// the model once the load has ended (views/ModelLists.h). Texts are as read
// from the file (8-bit, Windows-1252); a front end converts them for display.
// Every method has a do-nothing default.
class LoadSink {
public:
    virtual ~LoadSink() = default;
    // Step 1 of a load: the front end forgets what it showed of the previous file.
    virtual void ResetOutputs() {}
    // Step 4: empty the log (only once the HOD file has opened).
    virtual void ClearLog() {}
    // The status bar's text: the HOD path at the start, the outcome at the end.
    virtual void SetStatusText(std::string_view) {}
    // Step 6: the progress bar back to empty.
    virtual void ResetProgress() {}
    virtual void LogLine(std::string_view) {}
    // After each chunk: how far the walk has come, in bytes of the file.
    virtual void SetProgress(int64_t /*walked*/, int64_t /*total*/) {}
    // After each chunk: let the window repaint and take input.
    virtual void ProcessEvents() {}
};

}  // namespace tessary
