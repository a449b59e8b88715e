#include "app/build_progress_dialog.h"

#include "look/indeterminate_bar.h"
#include "look/theme.h"
#include "runner/runner_build.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace brivalo {

BuildProgressDialog::BuildProgressDialog(QWidget* parent) : QDialog(parent) {
    const QString exe = qstr(RUNNER_EXE);
    setWindowTitle(u"Building "_s + exe);
    setFixedSize(400, 130);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto* text = make_label(u"Building %1 ...\nThis may take 30-60 seconds."_s.arg(exe), H2_FONT,
                            QIRO_DEEP_BLUE, this);
    text->setAlignment(Qt::AlignCenter);
    add_to_stack(stack, text, 18, 8);
    add_to_stack(stack, new IndeterminateBar(320, this), 4, 4);
    stack->addStretch();
}

void BuildProgressDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
}

} // namespace brivalo
