#pragma once

#include <QWidget>
#include <vector>

class QTabBar;

// A tab control whose pages cover the whole control, tab strip included, so
// that a page's controls are placed from the control's top-left corner (the
// first control of a page sits below the strip at y = 24). The strip stays
// above the pages.
class TabControl : public QWidget {
    Q_OBJECT

public:
    explicit TabControl(QWidget* parent = nullptr);

    // Makes `page`, a child of this control, the next page.
    int AddPage(QWidget* page, const QString& caption);

    QTabBar* tabBar() const { return bar_; }
    int count() const { return static_cast<int>(pages_.size()); }
    QWidget* page(int index) const;
    int currentIndex() const;
    void setCurrentIndex(int index);
    bool isTabEnabled(int index) const;
    void setTabEnabled(int index, bool enabled);

signals:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowPage(int index);
    void LayOut();

    QTabBar* bar_;
    std::vector<QWidget*> pages_;
};
