#pragma once

// Helpers of the window's tests: the folder of real HOD files, fixtures
// written to a temporary folder, and answering a modal dialog that the code
// under test opens.

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "tests/HodBuilder.h"

namespace tessary::test {

// The folder of real HOD files: $TESSARY_HOD_SAMPLES, else the configured one.
inline std::filesystem::path SamplesDir() {
    if (const char* env = std::getenv("TESSARY_HOD_SAMPLES"); env && *env) return env;
    return TESSARY_HOD_SAMPLES;
}

inline QString SamplePath(const char* name) {
    return QString::fromStdString((SamplesDir() / name).string());
}

#define TESSARY_REQUIRE_SAMPLE(path)                                           \
    do {                                                                       \
        if (!QFileInfo::exists(path)) QSKIP(qPrintable("no HOD sample " + (path))); \
    } while (0)

// Writes the fixture as `name` in `dir` and returns its path.
inline QString WriteFixture(const HodBuilder& b, const QTemporaryDir& dir, const QString& name = "fixture.hod") {
    const QString path = dir.filePath(name);
    b.WriteTo(path.toStdString());
    return path;
}

// Waits for the next modal dialog of type `Dialog` and hands it to `answer`,
// which must close it. Start it before the call that opens the dialog; it
// gives up after a few seconds, or when stopped.
template <typename Dialog>
class AnswerModal {
public:
    explicit AnswerModal(std::function<void(Dialog*)> answer) : answer_(std::move(answer)) {
        clock_.start();
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(10);
    }
    bool Answered() const { return answered_; }
    void Stop() { timer_.stop(); }

private:
    void Poll() {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            timer_.stop();
            answered_ = true;
            answer_(dialog);
        } else if (clock_.elapsed() > 5000) {
            timer_.stop();
        }
    }

    std::function<void(Dialog*)> answer_;
    QTimer timer_;
    QElapsedTimer clock_;
    bool answered_ = false;
};

}  // namespace tessary::test
