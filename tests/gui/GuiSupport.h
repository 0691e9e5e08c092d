#pragma once

// Helpers of the window's tests: paths of the real HOD files (their folder is
// tests/TestSupport.h's SamplesDir()), fixtures
// written to a temporary folder, the window's controls and what they show,
// what the load driver reads on its own, and answering a modal dialog that
// the code under test opens.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "base/RecordingSink.h"
#include "views/ModelLists.h"
#include "base/Text.h"
#include "load/LoadHOD.h"
#include "model/Hierarchy.h"
#include "tests/HodBuilder.h"
#include "tests/gui/GuiSettings.h"
#include "tests/TestSupport.h"
#include "ui/LoadWorker.h"
#include "ui/frmHOD.h"

namespace tessary::test {

inline QString SamplePath(const char* name) {
    return QString::fromStdString((SamplesDir() / name).string());
}

// Skips when the samples folder is absent; fails naming the sample when the
// folder is there without it.
#define TESSARY_REQUIRE_SAMPLE(path)                                                                  \
    do {                                                                                              \
        if (!std::filesystem::is_directory(::tessary::test::SamplesDir()))                            \
            QSKIP(qPrintable(QString::fromStdString("no HOD samples at " + ::tessary::test::SamplesDir().string()))); \
        QVERIFY2(QFileInfo::exists(path), qPrintable("the samples folder holds no " + (path)));       \
    } while (0)

// Writes the fixture as `name` in `dir` and returns its path.
inline QString WriteFixture(const HodBuilder& b, const QTemporaryDir& dir, const QString& name = "fixture.hod") {
    const QString path = dir.filePath(name);
    b.WriteTo(path.toStdString());
    return path;
}

// Opens the file as File > Open does and waits until its load has ended.
inline void Open(frmHOD& w, const QString& path) {
    w.OpenFile(path);
    if (!w.WaitForLoad(120000)) qFatal("the load of %s did not end", qPrintable(path));
}

// A control of the window by its name.
template <typename T>
T* Control(const frmHOD& w, const char* name) {
    T* control = w.findChild<T*>(name);
    if (!control) qFatal("no control %s", name);
    return control;
}

// Runs "Extract" as a click does and waits until its load has ended.
inline void Extract(frmHOD& w) {
    QTest::mouseClick(Control<QPushButton>(w, "cmdExtract"), Qt::LeftButton);
    if (!w.WaitForLoad(120000)) qFatal("the load did not end");
}

inline QString LogText(const frmHOD& w) { return Control<QPlainTextEdit>(w, "txtDebug")->toPlainText(); }

inline QStringList LogLines(const frmHOD& w) {
    const QString text = LogText(w);
    return text.isEmpty() ? QStringList() : text.split('\n');
}

// The rows of a list, their cells joined by "|".
inline QStringList Rows(const frmHOD& w, const char* list) {
    QStringList rows;
    const auto* view = Control<QTreeWidget>(w, list);
    for (int i = 0; i < view->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < view->columnCount(); ++c) cells << view->topLevelItem(i)->text(c);
        rows << cells.join('|');
    }
    return rows;
}

// The tree in pre-order, one "depth text" entry per node.
inline QStringList TreeOutline(const frmHOD& w) {
    QStringList outline;
    for (QTreeWidgetItemIterator it(Control<QTreeWidget>(w, "tvwHOD")); *it; ++it) {
        int depth = 0;
        for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) ++depth;
        outline << QString::number(depth) + " " + (*it)->text(0);
    }
    return outline;
}

inline QString Display(const std::string& bytes) { return QString::fromStdString(tessary::Cp1252ToUtf8(bytes)); }

// A log line as the log box shows it: a control character, or a byte that
// Windows-1252 leaves undefined, as "\x01"; tabs and line breaks as they are.
inline QString LogDisplay(const std::string& bytes) {
    std::string shown;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        const bool undefined = c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F || undefined) {
            static const char* const kHex = "0123456789ABCDEF";
            shown += "\\x";
            shown += kHex[c >> 4];
            shown += kHex[c & 15];
        } else {
            shown.push_back(static_cast<char>(c));
        }
    }
    return Display(shown);
}

// What the load driver reads from a file on its own, in the forms the window
// shows: log lines, rows (a light's row goes in the mesh list, in the order
// of the load), the tree's outline, and how the walk ended.
struct DriverView {
    QStringList log, textures, meshes, tree;
    tessary::LoadEnd end = tessary::LoadEnd::NotStarted;
    tessary::HodKind kind = tessary::HodKind::Unknown;
    QString summary;  // "walked N of M bytes, " and "EOF" or the report
};

inline DriverView DriverRead(const QString& path, bool showHierarchy = false, const std::string& decimalPoint = ".") {
    tessary::RecordingSink sink;
    tessary::LoadOptions options;
    options.showHierarchy = showHierarchy;
    tessary::LoadRequest request;
    request.hodPath = path.toStdString();
    request.logDecimalPoint = decimalPoint;
    const tessary::LoadOutcome outcome = tessary::LoadHOD(request, options, sink);

    DriverView view;
    for (const std::string& line : sink.log) view.log << LogDisplay(line);
    const tessary::ModelLists lists = tessary::ListsOf(*outcome.model, showHierarchy);
    for (const auto& r : lists.textures)
        view.textures << QStringList({Display(r.name), Display(r.type), Display(r.format), Display(r.size)}).join('|');
    for (const auto& r : lists.meshes) view.meshes << QStringList({Display(r.name), Display(r.lod), Display(r.type)}).join('|');
    for (const auto& r : lists.lights) view.meshes << Display(r.name) + "||Light (" + Display(r.kind) + ")";
    // The tree of the model: the load's nodes, and what hangs from them:
    // markers, dock paths, lights without a joint.
    std::vector<tessary::TreeNode> nodes;
    for (const tessary::HierarchyNode& n : lists.tree) nodes.push_back(n.node);
    std::multimap<std::string, size_t> children;
    for (size_t i = 0; i < nodes.size(); ++i) children.emplace(nodes[i].parentKey, i);
    std::function<void(const std::string&, int)> walk = [&](const std::string& key, int depth) {
        auto [from, to] = children.equal_range(key);
        for (auto it = from; it != to; ++it) {
            const tessary::TreeNode& node = nodes[it->second];
            view.tree << QString::number(depth) + " " + Display(node.text);
            walk(node.key, depth + 1);
        }
    };
    walk(std::string(), 0);
    view.end = outcome.end;
    view.kind = outcome.model->kind;
    view.summary = QString::fromStdString(outcome.Summary());
    return view;
}

// Holds the next load (once armed: at once, or by Arm()) at its first
// progress report past `bytes` until the load is asked to stop (by Cancel,
// Esc or the window closing): a test acts on a load that surely still runs,
// whatever the machine's speed. Declare it before the window, so that the
// window and its load are gone when the hook is.
class HoldLoad {
public:
    explicit HoldLoad(int64_t bytes, bool armed = true) : armed_(armed) {
        LoadWorker::progressHook = [this, bytes](int64_t walked, const std::atomic<bool>& cancel) {
            if (!armed_.load() || walked < bytes || held_.exchange(true)) return;
            while (!cancel.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    }
    ~HoldLoad() { LoadWorker::progressHook = nullptr; }
    HoldLoad(const HoldLoad&) = delete;
    HoldLoad& operator=(const HoldLoad&) = delete;
    void Arm() { armed_.store(true); }
    bool Held() const { return held_.load(); }

private:
    std::atomic<bool> armed_;
    std::atomic<bool> held_{false};
};

// Waits for the next modal dialog of type `Dialog` and hands it to `answer`,
// which must close it. Start it before the call that opens the dialog; it
// waits until it is stopped or destroyed. Another modal window that comes up
// first fails the test at once, with its text, and is closed, so that a test
// never hangs on a dialog nobody answers.
template <typename Dialog>
class AnswerModal {
public:
    explicit AnswerModal(std::function<void(Dialog*)> answer) : answer_(std::move(answer)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(10);
    }
    bool Answered() const { return answered_; }
    void Stop() { timer_.stop(); }

private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        timer_.stop();
        if (auto* dialog = qobject_cast<Dialog*>(modal)) {
            answered_ = true;
            answer_(dialog);
            return;
        }
        QString text = QString(modal->metaObject()->className()) + " \"" + modal->windowTitle() + "\"";
        if (auto* box = qobject_cast<QMessageBox*>(modal)) text += ": " + box->text();
        QTest::qFail(qPrintable(QString("a modal window came up instead of a ") + Dialog::staticMetaObject.className() +
                                ": " + text),
                     __FILE__, __LINE__);
        if (auto* other = qobject_cast<QDialog*>(modal))
            other->reject();
        else
            modal->close();
    }

    std::function<void(Dialog*)> answer_;
    QTimer timer_;
    bool answered_ = false;
};

}  // namespace tessary::test
