#pragma once

#include <QDialog>
#include <QStringList>
#include <memory>

namespace Ui {
class frmAbout;
}

// The About box: name, version, what the program reads, and a button that
// starts a system-information program.
class frmAbout : public QDialog {
    Q_OBJECT

public:
    explicit frmAbout(QWidget* parent = nullptr);
    ~frmAbout() override;

    // The system-information programs tried in this order; a bare name is
    // looked up on the search path.
#ifdef _WIN32
    QStringList systemInfoTools = {"msinfo32"};  // Windows' own System Information
#else
    QStringList systemInfoTools = {"hardinfo2", "hardinfo", "kinfocenter"};
#endif

public slots:
    // Starts the first program of systemInfoTools that starts; when none
    // does, says so in a message box.
    void StartSysInfo();

private:
    std::unique_ptr<Ui::frmAbout> ui;
};
