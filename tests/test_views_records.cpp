// Records added and taken out from the tree, and names changed in the lists
// (views/RecordEdits.h): each command's edit saved and read back holds the
// change, undone gives the file's bytes; what cannot be done is refused with
// a sentence.

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "tests/test_core_fixtures.h"
#include "tests/test_edit_fixtures.h"
#include "tests/test_writer_fixtures.h"
#include "views/RecordEdits.h"

namespace tessary {
namespace {

// Commands offered for a tree node, and renames from the lists, go through a full round: the edit
// is applied to a model read from bytes, the model is written and read again, and the reverse edit
// must bring back the bytes from before. Both work out an edit without changing the model, so an
// edit belongs to the state it was made from. They refuse in different ways: a command is still
// offered, with an empty edit and a refusal text, while a rename throws EditError. Built models
// give exact results to compare, and the sample files add variety.
std::vector<uint8_t> Written(const HodModel& model) { return test::AsVector(WriteHOD(model).bytes); }

HierarchyNode Node(TreeNodeKind kind, size_t index = 0, size_t item = 0) {
    HierarchyNode n;
    n.kind = kind;
    n.index = index;
    n.item = item;
    return n;
}

// The command called `text` of `node`.
RecordCommand CommandOf(const HodModel& m, const HierarchyNode& node, const std::string& text, int point = -1) {
    // The text must match in full. A point of -1 means that no dock point is picked, which changes
    // what the dock point commands do.
    for (RecordCommand& c : RecordCommands(m, node, point))
        if (c.text == text) return c;
    ADD_FAILURE() << "no command " << text;
    return {};
}

// The fixture's joints: Root, Gun, nl1 (which has the navigation light nl1);
// its dock path Path1 on Gun has two points.
TEST(RecordCommands, EachAddsOrTakesOutItsRecordAndIsUndoneWhole) {
    // The check runs on the edited model and again on the model read back from its written bytes,
    // so it may look just at what the file format keeps.
    const struct Case {
        const char* text;
        HierarchyNode node;
        int point;
        std::function<bool(const HodModel&)> holds;
    } cases[] = {
        {"Add navigation light", Node(TreeNodeKind::Joint, 1), -1,
         [](const HodModel& m) {
             // The new light takes the name of the joint it was added to, which ties it to Gun.
             const auto& l = m.structure.NAVL.at(0).lights;
             return l.size() == 2 && l[1].sName == "Gun" && l[1].sType == "default" && l[1].fUnknown3 == 0.25f;
         }},
        {"Remove navigation light", Node(TreeNodeKind::Joint, 2), -1,
         [](const HodModel& m) { return m.structure.NAVL.at(0).lights.empty(); }},
        {"Remove navigation light", Node(TreeNodeKind::NavLight, 0, 0), -1,
         [](const HodModel& m) { return m.structure.NAVL.at(0).lights.empty(); }},
        {"Add dock path", Node(TreeNodeKind::Joint, 0), -1,
         [](const HodModel& m) {
             // The fixture has one path, so the new one is number 2. It hangs on the joint the
             // command was called for; called for a path, as in the next case, it takes that
             // path's joint, Gun.
             const auto& p = m.structure.DOCK.at(0).paths;
             return p.size() == 2 && p[1].sName == "path2" && p[1].sAttach == "Root" && p[1].points.size() == 2;
         }},
        {"Add dock path", Node(TreeNodeKind::DockPath), -1,
         [](const HodModel& m) { return m.structure.DOCK.at(0).paths.size() == 2 && m.structure.DOCK[0].paths[1].sAttach == "Gun"; }},
        {"Remove dock path", Node(TreeNodeKind::DockPath), -1,
         [](const HodModel& m) { return m.structure.DOCK.at(0).paths.empty(); }},
        {"Add dock point", Node(TreeNodeKind::DockPath), 0,
         [](const HodModel& m) {
             // The points start with z at 0 and 100. Adding at point 0 gives 0, 0, 100, so the old
             // second point has moved to index 2.
             const auto& p = m.structure.DOCK.at(0).paths.at(0).points;
             return p.size() == 3 && p[1].Position.z == 0 && p[2].Position.z == 100;  // a copy of point 1 after it
         }},
        {"Add dock point", Node(TreeNodeKind::DockPath), -1,
         [](const HodModel& m) {
             // With no point picked the path grows at its end, and the last point has z at 100 as
             // before.
             const auto& p = m.structure.DOCK.at(0).paths.at(0).points;
             return p.size() == 3 && p[2].Position.z == 100;
         }},
        {"Remove dock point", Node(TreeNodeKind::DockPath), 0,
         [](const HodModel& m) {
             const auto& p = m.structure.DOCK.at(0).paths.at(0).points;
             return p.size() == 1 && p[0].Position.z == 100;
         }},
    };
    const test::HodBuilder fixture = test::EditableShip();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case reads the fixture anew, as the edits are made for the unchanged model. The
        // outcome owns the model and has to outlive the reference taken from it.
        LoadOutcome read = test::LoadBytes(fixture);
        ASSERT_EQ(read.end, LoadEnd::EndOfFile) << read.error;
        HodModel& m = *read.model;
        const RecordCommand command = CommandOf(m, c.node, c.text, c.point);
        ASSERT_TRUE(command.refusal.empty()) << command.refusal;
        // Adding a path names the entry it creates, and the other commands leave this empty. The
        // std::string makes the comparison one of characters, where two plain literals would
        // compare as pointers.
        EXPECT_EQ(command.shows, c.text == std::string("Add dock path") ? "path2 (dock path)" : "");
        const ModelEdit undo = ApplyEdit(m, command.edit);
        EXPECT_TRUE(c.holds(m));
        const LoadOutcome back = test::LoadBytes(WriteHOD(m).bytes);
        ASSERT_EQ(back.end, LoadEnd::EndOfFile) << back.error;
        EXPECT_TRUE(c.holds(*back.model));
        ApplyEdit(m, undo);
        EXPECT_EQ(Written(m), fixture.Bytes());
    }
}

TEST(RecordCommands, WhatCannotBeDoneIsRefusedWithASentence) {
    LoadOutcome ship = test::LoadBytes(test::EditableShip());
    HodModel& m = *ship.model;
    // A path of one point keeps it.
    ApplyEdit(m, CommandOf(m, Node(TreeNodeKind::DockPath), "Remove dock point", 0).edit);
    // The removal above left one point. The command is still found, so a user can be told why it
    // does nothing; its message counts points from 1 although the argument counts from 0.
    const RecordCommand last = CommandOf(m, Node(TreeNodeKind::DockPath), "Remove dock point", 0);
    EXPECT_TRUE(last.edit.Empty());
    EXPECT_EQ(last.refusal, "Point 1 is the only point of dock path \"Path1\"; a path keeps at least one (remove the path instead).");
    // A model without the chunks that hold lights and paths.
    const LoadOutcome bare = test::LoadBytes(test::SmallModel());
    const HodModel& b = *bare.model;
    EXPECT_EQ(CommandOf(b, Node(TreeNodeKind::Joint), "Add navigation light").refusal,
              "The model has no list of navigation lights (NAVL chunk) to add one to.");
    EXPECT_EQ(CommandOf(b, Node(TreeNodeKind::Joint), "Add dock path").refusal,
              "The model has no list of dock paths (DOCK chunk) to add one to.");
    // Both digits after the colon are read. A key without a number gives -1, the same value that
    // stands for no picked point.
    EXPECT_EQ(DockPointOfRow("tolerance:12"), 12);
    EXPECT_EQ(DockPointOfRow("values"), -1);
}

TEST(ListRenames, ANameChangedIsShownSavedAndUndone) {
    const test::HodBuilder fixture = test::EditableShip();
    LoadOutcome read = test::LoadBytes(fixture);
    HodModel& m = *read.model;
    // All three edits are made before any is applied. That works because they start in different
    // lists and none changes what another was made from.
    const ModelEdit texture = RenameTexture(m, 0, "ship/plates.tga[2]");
    const ModelEdit mesh = RenameMesh(m, 0, "plates");
    const ModelEdit joint = RenameJoint(m, 1, "Cannon");
    std::vector<ModelEdit> undo;
    for (const ModelEdit* e : {&texture, &mesh, &joint}) undo.push_back(ApplyEdit(m, *e));
    // The names the list shows follow the file's name.
    EXPECT_EQ(m.textures.LMIP[0].sDDSLongName, "plates[2]");
    // From "ship/plates.tga[2]" the folder and the extension are dropped for the shown name, and
    // the number in brackets becomes the sequence.
    EXPECT_EQ(m.textures.LMIP[0].nSequence, 2);
    const LoadOutcome back = test::LoadBytes(WriteHOD(m).bytes);
    ASSERT_EQ(back.end, LoadEnd::EndOfFile) << back.error;
    EXPECT_EQ(back.model->textures.LMIP[0].sName, "ship/plates.tga[2]");
    EXPECT_EQ(back.model->meshes.MULT[0].sMULTName, "plates");
    // The path was attached to Gun, so renaming the joint has to reach the records that refer to
    // it by name.
    EXPECT_EQ(back.model->structure.DOCK[0].paths[0].sAttach, "Cannon");
    // The edits are taken back last first, so each reverse edit meets the state it was made in.
    for (auto e = undo.rbegin(); e != undo.rend(); ++e) ApplyEdit(m, *e);
    EXPECT_EQ(Written(m), fixture.Bytes());
    // Asking for the name a texture already has gives an empty edit. This must follow the undo,
    // since until then texture 0 is called otherwise.
    EXPECT_TRUE(RenameTexture(m, 0, "hull[0]").Empty());
}

TEST(ListRenames, NamesThatCannotBeTakenAreRefusedWithASentence) {
    LoadOutcome read = test::LoadBytes(test::EditableShip());
    const HodModel& m = *read.model;
    const struct Case {
        // The rename is wrapped in a function so that it throws inside the try block below and not
        // while the table is being built.
        std::function<ModelEdit()> rename;
        const char* sentence;
    } cases[] = {
        {[&] { return RenameTexture(m, 0, "glow[0]"); }, "Another texture is named \"glow[0]\""},
        // "glow[0]" is shown as "[0]" (a name of the form folder/name.ext[n] too short for its name).
        {[&] { return RenameTexture(m, 0, "a/b.cd[0]"); }, "Another texture is shown as \"[0]\""},
        {[&] { return RenameTexture(m, 0, ""); }, "cannot be empty"},
        {[&] { return RenameTexture(m, 0, std::string(40000, 'a')); }, "a name holds at most 32,766"},
        {[&] { return RenameMesh(m, 0, ""); }, "A mesh's name cannot be empty."},
        {[&] { return RenameMesh(m, 0, "a\tb"); }, "a control character"},
        {[&] { return RenameJoint(m, 1, "Root"); }, "Another joint is named \"Root\""},
        {[&] { return RenameJoint(m, 1, ""); }, "cannot be empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        try {
            c.rename();
            ADD_FAILURE() << "taken";
        } catch (const EditError& e) {
            EXPECT_NE(std::string(e.what()).find(c.sentence), std::string::npos) << e.what();
        }
    }
}

// On every sample, the first of each command a kind of node offers, and a
// rename in each list: saved, the file reads to its end again and holds the
// change; undone, the model writes the bytes it wrote before.
TEST(RecordCommands, EachKindOnTheSamplesIsSavedAndUndone) {
    TESSARY_REQUIRE_SAMPLES();
    size_t tried = 0;
    for (const auto& entry : std::filesystem::directory_iterator(test::SamplesDir())) {
        if (entry.path().extension() != ".hod") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const std::string text = test::ReadFile(entry.path());
        LoadOutcome read = test::LoadBytes(Bytes(text.begin(), text.end()));
        // A file that does not read to its end is left out, because the check below asks the
        // written copy to do so.
        if (read.end != LoadEnd::EndOfFile) continue;
        HodModel& m = *read.model;
        // The undone model is compared with its own first writing and not with the sample's bytes.
        const std::vector<uint8_t> before = Written(m);
        std::vector<ModelEdit> edits;
        // Holds the kind and command text already taken. The empty edit is tested before the
        // insert, so a refused command does not use up its place and a later node of that kind can
        // still supply a working one.
        std::set<std::pair<int, std::string>> done;
        for (const HierarchyNode& node : HierarchyNodes(m))
            for (const int point : {-1, 0})
                for (RecordCommand& c : RecordCommands(m, node, point))
                    if (!c.edit.Empty() && done.insert({int(node.kind), c.text}).second) edits.push_back(std::move(c.edit));
        if (!m.textures.LMIP.empty()) edits.push_back(RenameTexture(m, 0, "renamed/texture.tga[0]"));
        if (!m.meshes.MULT.empty()) edits.push_back(RenameMesh(m, 0, "renamed_mesh"));
        if (m.structure.DTRM.HIER.size() > 1) edits.push_back(RenameJoint(m, 1, "renamed_joint"));
        // The edits were collected from one state, so each has to be undone before the next is
        // applied.
        for (const ModelEdit& edit : edits) {
            SCOPED_TRACE(edit.name);
            const ModelEdit undo = ApplyEdit(m, edit);
            const LoadOutcome back = test::LoadBytes(WriteHOD(m).bytes);
            // A failed reading is noted without leaving the test, so the undo still runs and the
            // next edit starts from the right model.
            EXPECT_EQ(back.end, LoadEnd::EndOfFile) << back.error;
            ApplyEdit(m, undo);
            EXPECT_EQ(Written(m), before);
            ++tried;
        }
    }
    // Without this the test would pass when no sample was read or no edit was found.
    EXPECT_GT(tried, 0u);
}

}  // namespace
}  // namespace tessary
