#include "controls/optionwidget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "drawing/focusring.h"

namespace fr {

OptionWidget::OptionWidget(const QString& caption, QWidget* parent) : QRadioButton(caption, parent)
{
    connect(this, &QAbstractButton::toggled, this, [this] { settleTabStop(parentWidget()); });
}

void OptionWidget::settleTabStop(QWidget* container)
{
    if (!container)
        return;
    QList<OptionWidget*> group;
    OptionWidget* chosen = nullptr;
    OptionWidget* first = nullptr;
    // The window's focus chain is the table's tab order.
    QWidget* window = container->window();
    for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain()) {
        auto* option = qobject_cast<OptionWidget*>(w);
        if (!option || option->parentWidget() != container)
            continue;
        group << option;
        if (option->isChecked())
            chosen = option;
        if (!first && !option->isHidden() && option->isEnabled())
            first = option;
    }
    OptionWidget* stop = chosen ? chosen : first;
    for (OptionWidget* option : group) {
        const Qt::FocusPolicy policy = option == stop ? Qt::StrongFocus : Qt::ClickFocus;
        if (option->focusPolicy() != policy)
            option->setFocusPolicy(policy);
    }
}

bool OptionWidget::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void OptionWidget::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The focus shows as the runtime's ring around the whole button, from the start and in every
    // theme, not as the style's faint frame around the caption alone; the round mark stands
    // clear of the ring.
    option.state &= ~QStyle::State_HasFocus;
    option.rect.adjust(focusRingInset(), 0, 0, 0);
    p.drawControl(QStyle::CE_RadioButton, option);
    p.end();
    if (hasFocus())
        paintFocusRing(this, this, QPalette::Window, {});
}

void OptionWidget::keyPressEvent(QKeyEvent* event)
{
    QRadioButton::keyPressEvent(event);
    // Qt moves the focus, but chooses the button it reaches only when the one it left was chosen.
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right: break;
    default: return;
    }
    auto* reached = qobject_cast<OptionWidget*>(QApplication::focusWidget());
    if (reached && reached != this && reached->parentWidget() == parentWidget() && !reached->isChecked())
        reached->click();
}

void OptionWidget::focusInEvent(QFocusEvent* event)
{
    QRadioButton::focusInEvent(event); // which makes this button the group's tab stop
    settleTabStop(parentWidget());
}

} // namespace fr
