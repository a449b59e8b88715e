#include "app/brivalo_app.h"

#include "app/build_progress_dialog.h"
#include "app/settings_dialog.h"
#include "config/locations.h"
#include "core/error_text.h"
#include "core/file_error.h"
#include "core/file_io.h"
#include "core/log_check.h"
#include "core/log_file.h"
#include "look/accessibility.h"
#include "look/prompts.h"
#include "look/screen_fit.h"
#include "look/status_line.h"
#include "look/theme.h"
#include "runner/build_env.h"
#include "runner/runner_source.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>
#include <future>
#include <utility>

using namespace Qt::StringLiterals;

namespace brivalo {

namespace {

constexpr int PATH_LABEL_WIDTH = 420;  // longer file names and paths are shortened in the middle
constexpr QSize WINDOW_SIZE(460, 600); // kept where the screen has room for it

// The wait cursor while Save's file work blocks the window; off again on every way out, and
// before any message box.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { release(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    void release() {
        if (std::exchange(_on, false))
            QApplication::restoreOverrideCursor();
    }

private:
    bool _on = true;
};

QString error_text(const QString& lead_in, const QString& description) {
    return lead_in + u'\n' + description;
}

QString in_app_root(const char* name) {
    return QDir::toNativeSeparators(QDir(app_root()).filePath(qstr(name)));
}

} // namespace

BrivaloApp::BrivaloApp(ConfigRecord config, QWidget* parent)
    : QWidget(parent), _config(std::move(config)),
      _engineer_name(text_member(_config, "engineer_name")) {
    _build_ui();
    _refresh_greeting();
}

BrivaloApp::~BrivaloApp() {
    _stop_jobs();
}

template <typename Result, typename Work>
void BrivaloApp::_start_job(std::unique_ptr<Job<Result>>& job, Work work,
                            std::function<void()> done) {
    job = std::make_unique<Job<Result>>();
    const std::atomic_bool* cancel = &job->cancel;
    // Queued, so that the watcher has finished signalling when `done` deletes it.
    connect(&job->watcher, &QFutureWatcherBase::finished, this, std::move(done),
            Qt::QueuedConnection);
    job->watcher.setFuture(
        QtConcurrent::run([work = std::move(work), cancel] { return work(cancel); }));
}

template <typename Result> void BrivaloApp::_stop_job(std::unique_ptr<Job<Result>>& job) {
    if (!job)
        return;
    job->cancel = true;
    job->watcher.disconnect(this); // no report after the window has gone
    job->watcher.waitForFinished();
    job.reset();
}

void BrivaloApp::_build_ui() {
    setWindowTitle(qstr(APP_TITLE));
    setFixedSize(WINDOW_SIZE);
    apply_window_icon();
    make_main_window(this);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    _logo_img = add_logo(stack, this, 170, 14);
    add_to_stack(stack, make_label(qstr(APP_TITLE), H1_FONT, QIRO_DEEP_BLUE, this), 4, 0);
    lbl_greeting = make_label(QString(), H2_FONT, CIRCUIT_TEAL, this);
    lbl_greeting->setObjectName(u"lbl_greeting"_s);
    add_to_stack(stack, lbl_greeting, 0, 14);

    // Each chooser: an action button and the label that shows what was chosen.
    const auto add_chooser = [&](QPushButton*& button, const QString& text, const char* name,
                                 void (BrivaloApp::*handler)(), int above, QLabel*& label,
                                 const QString& empty, const char* label_name) {
        button = make_button(text, ButtonLook::Action, 30, 2, this);
        button->setObjectName(qstr(name));
        connect(button, &QPushButton::clicked, this, handler);
        add_to_stack(stack, button, above, 2);
        label = make_label(empty, LBL_FONT, TEXT_DIM, this);
        label->setObjectName(qstr(label_name));
        add_to_stack(stack, label, 0, 0);
    };
    add_chooser(btn_golden, u"1. Upload Golden Log"_s, "btn_golden", &BrivaloApp::_on_upload_golden,
                4, lbl_golden, u"No file loaded"_s, "lbl_golden");
    add_chooser(btn_target, u"2. Select Target Folder"_s, "btn_target",
                &BrivaloApp::_on_select_target, 10, lbl_target, u"No folder selected"_s,
                "lbl_target");

    btn_save = make_button(u"Save"_s, ButtonLook::Primary, 20, 2, this);
    btn_save->setObjectName(u"btn_save"_s);
    connect(btn_save, &QPushButton::clicked, this, &BrivaloApp::_on_save);
    add_to_stack(stack, btn_save, 16, 4);

    lbl_status = make_status_label(FOOTER_FONT, QIRO_DEEP_BLUE, 420, this);
    add_to_stack(stack, lbl_status, 6, 0);

    stack->addStretch();
    auto* footer = make_label(qstr(FOOTER_TEXT), FOOTER_FONT, QIRO_DEEP_BLUE, this);
    footer->setObjectName(u"lbl_footer"_s);
    make_footer(footer);
    add_to_stack(stack, footer, 0, 12);

    // The gear floats in the top-right corner, outside the stack.
    btn_gear = make_button(u"\u2699"_s, ButtonLook::Gear, 0, 0, this);
    btn_gear->setObjectName(u"btn_gear"_s);
    btn_gear->setFocusPolicy(Qt::NoFocus);
    btn_gear->setAccessibleName(u"Settings"_s); // not the glyph
    btn_gear->adjustSize();
    btn_gear->move(width() - 10 - btn_gear->width(), 6);
    btn_gear->raise();
    connect(btn_gear, &QPushButton::clicked, this, &BrivaloApp::_open_settings);
    // The gear is out of the Tab order; the usual preferences key reaches it. Going through
    // the button keeps the key as dead as the button while a build runs.
    const QKeySequence settings_key(Qt::CTRL | Qt::Key_Comma);
    btn_gear->setToolTip(u"Settings (%1)"_s.arg(settings_key.toString(QKeySequence::NativeText)));
    connect(new QShortcut(settings_key, this), &QShortcut::activated, btn_gear,
            &QPushButton::click);

    // The window keeps its size where the screen's available area holds it with its frame; on
    // a smaller one (a small screen at 125 or 150 %) it takes the height there is, down to the
    // least its controls need, so the empty stretch above the footer gives way first.
    keep_on_screen(this, [this](int height) {
        const int least = layout()->minimumSize().height();
        setFixedSize(WINDOW_SIZE.width(), std::max(least, std::min(height, WINDOW_SIZE.height())));
    });
}

void BrivaloApp::_refresh_greeting() {
    const QString trimmed = _engineer_name.trimmed();
    const QString who = trimmed.isEmpty() ? u"Engineer"_s : trimmed;
    // A long name is shortened like the paths, and shown whole as the tooltip.
    const QString lead = u"Welcome, "_s;
    set_elided_text(lbl_greeting, lead, who, PATH_LABEL_WIDTH);
    lbl_greeting->setToolTip(lbl_greeting->text() == lead + who ? QString() : who);
}

void BrivaloApp::report_unusable_config(const QString& path) {
    _set_status(u"The configuration file %1 could not be read: the default password applies "
                u"until it is changed."_s.arg(QDir::toNativeSeparators(path)),
                ERROR_RED);
}

void BrivaloApp::_set_engineer_name(const QString& name) {
    _engineer_name = name;
    _refresh_greeting();
}

void BrivaloApp::_set_status(const QString& text, const char* color) {
    show_status(lbl_status, text, color);
}

void BrivaloApp::_on_upload_golden() {
    const auto path =
        prompts().open_file(this, u"Select Golden Log File"_s, u"All Files (*)"_s, _golden_folder);
    if (!path)
        return;
    _golden_folder = QFileInfo(*path).absolutePath();
    try {
        _golden_text = read_file_bytes(to_fs_path(*path));
        _golden_name = QFileInfo(*path).fileName();
        set_elided_text(lbl_golden, u"Loaded in memory: "_s, *_golden_name, PATH_LABEL_WIDTH);
        lbl_golden->setToolTip(QDir::toNativeSeparators(QFileInfo(*path).absoluteFilePath()));
        set_label_color(lbl_golden, QIRO_DEEP_BLUE);
    } catch (const FileError& error) {
        _golden_text.reset();
        _golden_name.reset();
        lbl_golden->setText(u"No file loaded"_s);
        lbl_golden->setToolTip(QString());
        set_label_color(lbl_golden, TEXT_DIM);
        show_message(this, MessageKind::Error,
                     error_text(u"Failed to read file:"_s, error.description()));
    }
}

void BrivaloApp::_on_select_target() {
    const auto folder =
        prompts().choose_folder(this, u"Select Target Equipment Log Folder"_s,
                                _target_dir ? from_fs_path(*_target_dir) : QString());
    if (!folder)
        return;
    _target_dir = *folder;
    const QString shown = display_path(*folder);
    set_elided_text(lbl_target, u"Folder: "_s, shown, PATH_LABEL_WIDTH);
    lbl_target->setToolTip(shown);
    set_label_color(lbl_target, QIRO_DEEP_BLUE);
}

void BrivaloApp::_on_save() {
    if (!_golden_text) {
        show_message(this, MessageKind::Warning, u"Please upload a Golden Log first."_s);
        return;
    }
    if (!_target_dir || !is_folder(*_target_dir)) {
        show_message(this, MessageKind::Warning, u"Please select a valid target folder."_s);
        return;
    }
    // A tool that never answers must not hold the window: the probes run on the thread pool,
    // with the window's actions off and a busy cursor meanwhile, and Save goes on when they
    // have answered.
    _set_actions_enabled(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    _start_job(
        _diagnosis, [](const std::atomic_bool* cancel) { return diagnose_build_env(cancel); },
        [this] { _on_tools_checked(); });
}

void BrivaloApp::_on_tools_checked() {
    if (!_diagnosis) // stopped meanwhile
        return;
    const BuildEnvDiagnosis env = _diagnosis->watcher.result();
    _diagnosis.reset();
    QApplication::restoreOverrideCursor();
    _set_actions_enabled(true);
    btn_save->setFocus(Qt::OtherFocusReason); // where the disabled controls left it
    if (!env.ok()) {
        show_message(this, MessageKind::Error, env.message);
        _set_status(u"Save aborted - missing dependencies."_s, ERROR_RED);
        return;
    }
    _save_with(env.pyi_cmd);
}

// The stages after the probes: the file work and the comparison block the window.
void BrivaloApp::_save_with(const QStringList& pyi_cmd) {
    WaitCursor busy;
    const auto fail = [&](const QString& text) {
        busy.release();
        show_message(this, MessageKind::Error, text);
    };
    set_text_member(_config, "engineer_name", _engineer_name.trimmed());
    try {
        save_config(_config);
    } catch (const FileError& error) {
        fail(error_text(u"Failed to save config:"_s, error.description()));
        return;
    }

    // The golden records are the one reference: the verdict is decided on them here, and the
    // runner's source is rendered from them below. The target log is read beside them.
    std::future<TargetRecords> target =
        std::async(std::launch::async, [dir = *_target_dir] { return read_target_log(dir); });
    const Checked<Golden> golden = read_golden_log(QByteArrayView(*_golden_text));
    if (const auto* failure = std::get_if<CheckFailure>(&golden)) {
        fail(describe(*failure));
        return;
    }
    const Golden& gold = std::get<Golden>(golden);
    CheckResult check = decide_target(gold, target.get());
    if (check.failure) {
        fail(describe(*check.failure));
        return;
    }
    const bool verdict = check.verdict;
    try {
        write_result_file(app_root(), verdict);
    } catch (const FileError& error) {
        fail(error_text(u"Failed to write %1:"_s.arg(qstr(RESULT_FILENAME)), error.description()));
        return;
    }

    // The golden log lives in memory only, so it is named by its file name.
    _differences = {std::move(check.differences),
                    {_golden_name.value_or(QString()), display_path(check.target_log)},
                    std::move(check.compared)};
    const LogData reference(gold.records);
    const QString runner_src =
        render_runner_source(reference.blocks, reference.limits, *_target_dir);
    busy.release();
    _start_build(runner_src, verdict, pyi_cmd);
}

void BrivaloApp::_start_build(const QString& runner_src, bool current_result,
                              const QStringList& pyi_cmd) {
    _progress = new BuildProgressDialog(this);
    _progress->show();
    _set_actions_enabled(false);
    _set_status(u"Building runner..."_s, CIRCUIT_TEAL);

    const QString icon = asset(qstr(ICON_FILE));
    const QString output_dir = app_root();
    _start_job(
        _build,
        [runner_src, output_dir, icon, pyi_cmd](const std::atomic_bool* cancel) -> BuildResult {
            try {
                return build_runner_exe(runner_src, output_dir, icon, pyi_cmd, cancel);
            } catch (...) { // the worker's outermost boundary
                return {false, u"Unexpected error: "_s + current_error_text()};
            }
        },
        [this, current_result] { _on_build_finished(current_result); });
}

void BrivaloApp::_on_build_finished(bool current_result) {
    if (!_build) // stopped meanwhile
        return;
    const BuildResult result = _build->watcher.result();
    _build.reset();
    delete _progress;
    _set_actions_enabled(true);
    // Disabling the buttons moved the focus on. However Save was started (Space, Return or a
    // click, which leaves the focus where it was), it is on Save now, so Space saves again.
    btn_save->setFocus(Qt::OtherFocusReason);
    _on_build_done(result, current_result);
}

void BrivaloApp::_on_build_done(const BuildResult& result, bool current_result) {
    const QString r = verdict_text(current_result);
    const QString exe = qstr(RUNNER_EXE);
    const QString summary =
        u"Comparison result : %1\nResult file       : %2\n"_s.arg(r, in_app_root(RESULT_FILENAME));
    if (result.ok) {
        _set_status(u"Saved. Result=%1. %2 built."_s.arg(r, exe), CIRCUIT_TEAL);
        show_message(this, MessageKind::Information,
                     summary + u"Runner built      : "_s + in_app_root(RUNNER_EXE), _differences);
    } else {
        _set_status(u"Saved %1, but %2 build failed."_s.arg(qstr(RESULT_FILENAME), exe), ERROR_RED);
        show_message(this, MessageKind::Warning,
                     summary + u"\nRunner build FAILED:\n\n"_s + result.msg, _differences);
    }
}

// Closing the window while the tools are probed or the runner is built ends the probe or the
// packager, with what they started, and removes the build's temporary folder instead of
// leaving them behind.
void BrivaloApp::_stop_jobs() {
    if (_diagnosis)
        QApplication::restoreOverrideCursor();
    _stop_job(_diagnosis);
    _stop_job(_build);
    delete _progress;
}

// The progress dialog is not modal (see BuildProgressDialog), so the main window takes no
// input while the tools are probed or a build runs because its controls are off.
void BrivaloApp::_set_actions_enabled(bool enabled) {
    for (QPushButton* button : {btn_golden, btn_target, btn_save, btn_gear})
        button->setEnabled(enabled);
}

void BrivaloApp::closeEvent(QCloseEvent* event) {
    _stop_jobs();
    event->accept();
}

void BrivaloApp::_open_settings() {
    SettingsDialog dialog(this, _engineer_name, text_member(_config, "password_hash"));
    dialog.exec();
    if (dialog.result_name()) {
        _set_engineer_name(*dialog.result_name());
        set_text_member(_config, "engineer_name", *dialog.result_name());
    }
    if (dialog.result_hash())
        set_text_member(_config, "password_hash", *dialog.result_hash());
    if (!dialog.result_name() && !dialog.result_hash())
        return;
    try {
        save_config(_config);
    } catch (const FileError& error) {
        show_message(this, MessageKind::Error,
                     error_text(u"Failed to save config:"_s, error.description()));
    }
}

} // namespace brivalo
