#include "app/build_progress_dialog.h"

#include "look/indeterminate_bar.h"
#include "look/screen_fit.h"
#include "look/theme.h"
#include "runner/runner_build.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace brivalo {

BuildProgressDialog::BuildProgressDialog(QWidget* parent) : QDialog(parent) {
    const QString exe = qstr(RUNNER_EXE);
    const QString title = u"Building "_s + exe;
    setWindowTitle(title);
    setFixedSize(400, 130);
    keep_on_screen(this);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto* text = make_label(u"Building %1 ...\nThis may take 30-60 seconds."_s.arg(exe), H2_FONT,
                            QIRO_DEEP_BLUE, this);
    text->setAlignment(Qt::AlignCenter);
    add_to_stack(stack, text, 18, 8);
    auto* bar = new IndeterminateBar(320, this);
    add_to_stack(stack, bar, 4, 4);
    bar->setAccessibleName(title);
    stack->addStretch();
}

void BuildProgressDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
}

} // namespace brivalo
