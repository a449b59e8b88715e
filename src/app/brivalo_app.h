#pragma once

#include "config/config_store.h"
#include "core/verdict.h"
#include "runner/build_env.h"
#include "runner/runner_build.h"

#include <QFutureWatcher>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace brivalo {

class BuildProgressDialog;

// The configurator's main window: holds the golden log (in memory only), the target folder,
// the configuration record and the engineer name, and starts the actions.
class BrivaloApp : public QWidget {
    Q_OBJECT

public:
    explicit BrivaloApp(ConfigRecord config, QWidget* parent = nullptr);
    ~BrivaloApp() override;

    const ConfigRecord& config() const { return _config; }
    bool building() const { return _build != nullptr; }
    bool checking_tools() const { return _diagnosis != nullptr; }

    // Says in the status line that the configuration file at `path` could not be read, so
    // that the default password opens the gate until it is changed.
    void report_unusable_config(const QString& path);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Work on Qt's thread pool: the tool probes before a Save, or a runner build. Its result
    // passes to the GUI thread with the watcher's `finished`, which the event loop delivers;
    // `cancel` ends the child processes it waits for.
    template <typename Result> struct Job {
        std::atomic_bool cancel = false;
        QFutureWatcher<Result> watcher;
    };

    void _build_ui();
    void _refresh_greeting();
    void _set_engineer_name(const QString& name);
    void _set_status(const QString& text, const char* color);
    void _on_upload_golden();
    void _on_select_target();
    void _on_save();
    void _on_tools_checked();
    void _save_with(const QStringList& pyi_cmd);
    void _start_build(const QString& runner_src, bool current_result, const QStringList& pyi_cmd);
    void _on_build_finished(bool current_result);
    void _on_build_done(const BuildResult& result, bool current_result);
    template <typename Result, typename Work>
    void _start_job(std::unique_ptr<Job<Result>>& job, Work work, std::function<void()> done);
    template <typename Result> void _stop_job(std::unique_ptr<Job<Result>>& job);
    void _stop_jobs();
    void _set_actions_enabled(bool enabled);
    void _open_settings();

    ConfigRecord _config;
    std::optional<QByteArray> _golden_text; // the golden log's bytes as read (UTF-8)
    std::optional<QString> _golden_name;
    std::optional<std::filesystem::path> _target_dir; // as the system names it
    QString _golden_folder;                           // where the golden-log chooser opens next
    QString _engineer_name;
    DifferenceList _differences; // why the last Save's verdict is False
    QPixmap _logo_img;
    std::unique_ptr<Job<BuildEnvDiagnosis>> _diagnosis;
    std::unique_ptr<Job<BuildResult>> _build;
    QPointer<BuildProgressDialog> _progress;

    QPushButton* btn_gear = nullptr;
    QLabel* lbl_greeting = nullptr;
    QPushButton* btn_golden = nullptr;
    QLabel* lbl_golden = nullptr;
    QPushButton* btn_target = nullptr;
    QLabel* lbl_target = nullptr;
    QPushButton* btn_save = nullptr;
    QLabel* lbl_status = nullptr;
};

} // namespace brivalo
