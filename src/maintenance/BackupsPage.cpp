/*
 * Builds the backups page by hand at fixed positions, with the settings in the upper box and the
 * kept copies in the lower one. reload reads the settings file and the 备份记录 rows over the window's
 * connection and keeps the rows not deleted in m_copies in display order, so grid row n is
 * m_copies[n]; selectedCopy relies on this. A copy made now goes through the BackupRunner when the
 * context has one, else runs here while the window waits. Restoring hands the selected file to the
 * restore callback, and each action ends in reload.
 */
#include "maintenance/BackupsPage.h"

#include "controls/BusyCursor.h"
#include "maintenance/BackupRunner.h"
#include "platform/base/Clock.h"
#include "platform/database/Database.h"
#include "platform/dialogs/UserDialogs.h"
#include "shell/AppContext.h"
#include "shell/ClinicServer.h"
#include "shell/TqimuDM.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

namespace tessaly {

namespace {

// Creates a child widget with its object name and fixed geometry in one step.
template <typename W>
W *make(QWidget *parent, const char *name, const QRect &at)
{
    auto *w = new W(parent);
    w->setObjectName(QLatin1StringView(name));
    w->setGeometry(at);
    return w;
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption, const QRect &at)
{
    auto *b = make<QPushButton>(parent, name, at);
    b->setText(caption);
    b->setAccessibleName(caption);
    // Not auto-default, so Enter in a field does not press it when the page sits in a dialog.
    b->setAutoDefault(false);
    return b;
}

QLabel *label(QWidget *parent, const QString &text, const QRect &at, QWidget *buddy = nullptr)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(at);
    if (buddy)
        l->setBuddy(buddy);
    return l;
}

QString sizeText(qint64 bytes)
{
    // Zero or negative sizes show as an empty cell; others use base-1024 units with one decimal.
    if (bytes <= 0)
        return QString();
    return QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

QDateTime nowOf(const AppContext &context)
{
    // Falls back to the system clock when the context has no clock.
    return context.clock ? context.clock->now() : QDateTime::currentDateTime();
}

} // namespace

BackupsPage::BackupsPage(AppContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("BackupsPage"));
    GroupBoxSettings = make<QGroupBox>(this, "GroupBoxSettings", QRect(8, 4, 560, 132));
    GroupBoxSettings->setTitle(QStringLiteral("自动备份"));
    GroupBoxSettings->setAccessibleName(GroupBoxSettings->title());
    cbAutomatic = make<QCheckBox>(GroupBoxSettings, "cbAutomatic", QRect(10, 20, 420, 20));
    cbAutomatic->setText(QStringLiteral("每天自动备份一次并验证(登录和退出时检查)"));
    cbAutomatic->setAccessibleName(cbAutomatic->text());
    edFolder = make<QLineEdit>(GroupBoxSettings, "edFolder", QRect(110, 44, 440, 20));
    label(GroupBoxSettings, QStringLiteral("备份文件夹:"), QRect(10, 46, 96, 16), edFolder);
    edFolder->setAccessibleName(QStringLiteral("备份文件夹"));
    edSecondFolder = make<QLineEdit>(GroupBoxSettings, "edSecondFolder", QRect(110, 68, 440, 20));
    label(GroupBoxSettings, QStringLiteral("第二个文件夹:"), QRect(10, 70, 96, 16), edSecondFolder);
    edSecondFolder->setAccessibleName(QStringLiteral("第二个备份文件夹"));
    laSecondHint = label(GroupBoxSettings, QStringLiteral("建议选一个U盘或另一台电脑的共享文件夹：电脑坏了或丢了，备份还在。"),
                         QRect(110, 88, 440, 16));
    laSecondHint->setObjectName(QStringLiteral("laSecondHint"));
    spWarnDays = make<QSpinBox>(GroupBoxSettings, "spWarnDays", QRect(260, 106, 50, 20));
    // Values from the settings file outside 1 to 60 days are clamped by the spin box when shown.
    spWarnDays->setRange(1, 60);
    label(GroupBoxSettings, QStringLiteral("最近的备份超过几天时警告:"), QRect(10, 108, 240, 16), spWarnDays);
    spWarnDays->setAccessibleName(QStringLiteral("超过几天警告"));
    // The spin box's inner editor gets the same accessible name, so the field is announced when
    // the editor has focus.
    if (auto *digits = spWarnDays->findChild<QLineEdit *>())
        digits->setAccessibleName(spWarnDays->accessibleName());
    btSaveSettings = button(GroupBoxSettings, "btSaveSettings", QStringLiteral("保存设置"), QRect(470, 104, 80, 24));

    GroupBoxCopies = make<QGroupBox>(this, "GroupBoxCopies", QRect(8, 140, 560, 300));
    GroupBoxCopies->setTitle(QStringLiteral("备份"));
    GroupBoxCopies->setAccessibleName(GroupBoxCopies->title());
    laStatus = make<QLabel>(GroupBoxCopies, "laStatus", QRect(10, 18, 540, 18));
    laStatus->setAccessibleName(QStringLiteral("备份状态"));
    gridCopies = make<QTableWidget>(GroupBoxCopies, "gridCopies", QRect(10, 38, 540, 222));
    gridCopies->setAccessibleName(QStringLiteral("备份列表"));
    gridCopies->setColumnCount(6);
    gridCopies->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("方式"), QStringLiteral("文件"),
                                           QStringLiteral("大小"), QStringLiteral("校验"), QStringLiteral("恢复演练")});
    gridCopies->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridCopies->setSelectionMode(QAbstractItemView::SingleSelection);
    gridCopies->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridCopies->verticalHeader()->hide();
    gridCopies->horizontalHeader()->setStretchLastSection(true);
    btBackupNow = button(GroupBoxCopies, "btBackupNow", QStringLiteral("立即备份"), QRect(10, 268, 90, 24));
    btRestore = button(GroupBoxCopies, "btRestore", QStringLiteral("恢复所选备份"), QRect(106, 268, 110, 24));

    connect(btSaveSettings, &QPushButton::clicked, this, &BackupsPage::btSaveSettingsClick);
    connect(btBackupNow, &QPushButton::clicked, this, &BackupsPage::btBackupNowClick);
    connect(btRestore, &QPushButton::clicked, this, &BackupsPage::btRestoreClick);
    // Restore is offered only for a selected row whose file still exists; a listed copy whose file
    // is gone cannot be chosen.
    connect(gridCopies, &QTableWidget::itemSelectionChanged, this,
            [this] { btRestore->setEnabled(selectedCopy() && QFileInfo::exists(selectedCopy()->file)); });
    // A background run, by the day's schedule or by 立即备份, refreshes the page when it ends.
    if (m_context.backups)
        connect(m_context.backups, &BackupRunner::finished, this, &BackupsPage::reload);
}

void BackupsPage::reload()
{
    const BackupSettings settings = readBackupSettings(m_context.paths);
    cbAutomatic->setChecked(settings.automatic);
    edFolder->setText(QDir::toNativeSeparators(settings.folder));
    edSecondFolder->setText(QDir::toNativeSeparators(settings.secondFolder));
    spWarnDays->setValue(settings.warnAfterDays);

    db::Database &database = m_context.dm->ADOCqm;
    Result<std::vector<BackupRecord>> records = backupRecords(database);
    // When the records cannot be read the list stays empty and the status line below carries the
    // error.
    m_copies.clear();
    if (records) {
        for (const BackupRecord &r : *records) {
            // Rows of deleted copies are left out, keeping m_copies and the grid rows aligned
            // index for index.
            if (r.kept())
                m_copies.push_back(r);
        }
    }
    // The runner's status comes first because it shows a run under way and the last run's
    // warnings; without a runner it is computed here, and a failed read becomes a warning with its
    // error.
    const BackupStatus shown = m_context.backups ? m_context.backups->status()
                               : records         ? backupStatus(*records, settings, nowOf(m_context))
                                                 : BackupStatus{records.error(), true};
    laStatus->setText(shown.text);
    laStatus->setStyleSheet(shown.warning ? QStringLiteral("QLabel { color: #b00000; }") : QString());

    gridCopies->setRowCount(static_cast<int>(m_copies.size()));
    for (int row = 0; row < static_cast<int>(m_copies.size()); ++row) {
        const BackupRecord &r = m_copies[size_t(row)];
        const bool there = QFileInfo::exists(r.file);
        // A copy whose file is gone keeps its recorded check with a note added; the drill cell
        // stays empty until a drill has run.
        const QStringList cells{
            r.time.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
            r.kind,
            QDir::toNativeSeparators(r.file),
            sizeText(r.size),
            there ? r.result : r.result + QStringLiteral(" (文件不在)"),
            r.drillTime.isValid() ? r.drillTime.toString(QStringLiteral("yyyy-MM-dd ")) + r.drillResult : QString(),
        };
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells[column]);
            // The whole row turns red when the check failed or the file is missing.
            if (!r.verified() || !there)
                item->setForeground(QColor(176, 0, 0));
            gridCopies->setItem(row, column, item);
        }
    }
    gridCopies->resizeColumnsToContents();
    // Restore stays off until a row is chosen again, when the selection handler checks the file
    // once more.
    btRestore->setEnabled(false);
}

const BackupRecord *BackupsPage::selectedCopy() const
{
    const QList<QTableWidgetItem *> selected = gridCopies->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    // With whole-row single selection every selected item shares one row, so the first item
    // decides.
    const int row = selected.first()->row();
    // The pointer points into m_copies and holds only until the next reload clears it.
    return row >= 0 && row < static_cast<int>(m_copies.size()) ? &m_copies[size_t(row)] : nullptr;
}

void BackupsPage::btSaveSettingsClick()
{
    BackupSettings settings;
    settings.automatic = cbAutomatic->isChecked();
    settings.folder = QDir::fromNativeSeparators(edFolder->text().trimmed());
    // An empty folder field stands for the default folder, so the folder is never saved empty.
    if (settings.folder.isEmpty())
        settings.folder = defaultBackupFolder(m_context.paths);
    settings.secondFolder = QDir::fromNativeSeparators(edSecondFolder->text().trimmed());
    settings.warnAfterDays = spWarnDays->value();
    for (const QString &folder : {settings.folder, settings.secondFolder}) {
        // A relative path is refused before anything is written: the message names it and the old
        // settings stay.
        if (!folder.isEmpty() && QDir::isRelativePath(folder)) {
            m_context.dialogs->information(QStringLiteral("请写出文件夹的完整路径: ") + folder);
            return;
        }
    }
    // A failed write stops here, before the status line and the list are refreshed.
    if (!m_context.report(writeBackupSettings(m_context.paths, settings)))
        return;
    // A second folder that is not there now is saved all the same, and the message says so.
    if (!settings.secondFolder.isEmpty() && !QFileInfo(settings.secondFolder).isDir())
        m_context.dialogs->information(QStringLiteral("第二个备份文件夹现在不在(U盘没插上?)。设置已保存，插上后下次备份会用它。"));
    // Tells every status line the runner feeds to read the new settings.
    if (m_context.backups)
        Q_EMIT m_context.backups->statusChanged();
    reload();
}

void BackupsPage::btBackupNowClick()
{
    if (m_context.backups) {
        // Beside the work, as every day's: the list follows when it is done.
        m_context.backups->start(true);
        // Reloads at once so the status line shows the run under way; the finished connection
        // reloads again when it ends.
        reload();
        return;
    }
    // Without a runner the copy is made here on a connection of its own while the window waits
    // under a busy cursor, with no stop flag or progress.
    BusyCursor busy;
    db::Database own;
    Status opened = openClinicDatabase(own, m_context.paths);
    if (opened)
        opened = own.setWriter(m_context.session.user);
    if (!m_context.report(opened))
        return;
    BackupRun run;
    run.database = &own;
    run.settings = readBackupSettings(m_context.paths);
    run.now = nowOf(m_context);
    run.force = true;
    const BackupOutcome made = makeAutomaticBackup(run);
    // Only Failed and Made bring a message; for any other outcome the reload shows the list as it
    // stands.
    if (made.what == BackupOutcome::What::Failed)
        m_context.dialogs->information(QStringLiteral("备份失败:\n") + made.message);
    else if (made.what == BackupOutcome::What::Made)
        m_context.dialogs->information(QStringLiteral("备份成功，已验证: ") + QDir::toNativeSeparators(made.file) +
                                       (made.warnings.isEmpty() ? QString() : u'\n' + made.warnings.join(u'\n')));
    reload();
}

void BackupsPage::btRestoreClick()
{
    const BackupRecord *copy = selectedCopy();
    // Nothing happens without a selected row or a restore callback.
    if (!copy || !restore)
        return;
    // The path is copied out before the dialog because copy points into m_copies, which a reload
    // during the confirmation could clear.
    const QString file = copy->file;
    if (!m_context.dialogs->confirm(QStringLiteral("用 %1 的备份替换诊所现在的全部数据?\n%2")
                                        .arg(copy->time.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                                             QDir::toNativeSeparators(file)),
                                    QStringLiteral("恢复数据")))
        return;
    restore(file);
}

} // namespace tessaly
