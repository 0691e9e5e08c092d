#include "ui/TabControl.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <algorithm>

namespace {

// The strip is at most 21 pixels high, so that it ends above the first
// control of a page at y = 24 whatever the style's tab padding.
class StripBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int index) const override {
        QSize size = QTabBar::tabSizeHint(index);
        size.setHeight(std::min(size.height(), 21));
        return size;
    }
};

}  // namespace

TabControl::TabControl(QWidget* parent) : QWidget(parent), bar_(new StripBar(this)) {
    bar_->setDrawBase(false);
    bar_->setExpanding(true);  // the tabs share the strip, as on a property sheet
    bar_->setUsesScrollButtons(false);
    connect(bar_, &QTabBar::currentChanged, this, [this](int index) {
        ShowPage(index);
        emit currentChanged(index);
    });
}

int TabControl::AddPage(QWidget* page, const QString& caption) {
    page->setParent(this);
    pages_.push_back(page);
    const int index = bar_->addTab(caption);
    LayOut();
    ShowPage(bar_->currentIndex());
    return index;
}

QWidget* TabControl::page(int index) const {
    return index >= 0 && index < count() ? pages_[static_cast<size_t>(index)] : nullptr;
}

int TabControl::currentIndex() const { return bar_->currentIndex(); }

void TabControl::setCurrentIndex(int index) { bar_->setCurrentIndex(index); }

bool TabControl::isTabEnabled(int index) const { return bar_->isTabEnabled(index); }

void TabControl::setTabEnabled(int index, bool enabled) { bar_->setTabEnabled(index, enabled); }

void TabControl::ShowPage(int index) {
    for (int i = 0; i < count(); ++i) pages_[static_cast<size_t>(i)]->setVisible(i == index);
    bar_->raise();
}

void TabControl::LayOut() {
    bar_->setGeometry(0, 0, width(), bar_->sizeHint().height());
    for (QWidget* page : pages_) page->setGeometry(rect());
    bar_->raise();
}

void TabControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOut();
}

void TabControl::paintEvent(QPaintEvent*) {
    // The pane's frame below the strip; the pages draw no background of their own.
    QPainter painter(this);
    QStyleOptionTabWidgetFrame option;
    option.initFrom(this);
    const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
    const int top = bar_->height() - overlap;
    option.rect = QRect(0, top, width(), height() - top);
    option.shape = bar_->shape();
    option.tabBarSize = bar_->size();
    option.tabBarRect = bar_->geometry();
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &option, &painter, this);
}
