// A snapshot keeps what is being written on the current picture: it posts the picture set, as it
// posts the patient and the visit, before it opens the set afresh for the new picture.

#include "capture/CameraArea.h"
#include "controls/PictureButton.h"
#include "pictures/PictureArea.h"
#include "pictures/PicturePanel.h"
#include "pictures/TfmBigPic.h"
#include "platform/database/RecordSet.h"
#include "platform/text/Fonts.h"
#include "shell/MainForm.h"
#include "support/ClinicWindow.h"
#include "support/TempProgram.h"
#include "support/Typing.h"

#include <QCryptographicHash>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QtTest>

using namespace tessaly;

namespace {

struct Clinic {
    Clinic() : window((program.makeDatabase(), program.paths())) {}

    test::TempProgram program;
    test::ClinicWindow window;
};

QByteArray storedPictureHash(test::ClinicWindow &w, qint64 id)
{
    db::RecordSet set(w.dm.ADOCqm);
    set.setSql("select 图像 from 诊断图 where ID=?", {id});
    if (!set.open())
        return {};
    return QCryptographicHash::hash(set.fields(0).asBytes(), QCryptographicHash::Sha1);
}

} // namespace

class TestSnapshotKeepsWork : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { installFontsAndTranslations(); }
    void pictureBeingWorkedOn_data();
    void pictureBeingWorkedOn();
};

void TestSnapshotKeepsWork::pictureBeingWorkedOn_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("turned"); // turned in the large view after the caption was begun
    QTest::addColumn<bool>("taken");  // the snapshot stores a new picture
    QTest::newRow("caption being typed") << "上颌左侧" << false << true;
    QTest::newRow("caption being typed, picture turned in the large view") << "上颌左侧" << true << true;
    QTest::newRow("caption too long to be kept: said so, no picture") << QString(300, u'长') << false << false;
}

void TestSnapshotKeepsWork::pictureBeingWorkedOn()
{
    QFETCH(QString, caption);
    QFETCH(bool, turned);
    QFETCH(bool, taken);
    Clinic c;
    test::ClinicWindow &w = c.window;
    QVERIFY(w.loggedIn());
    QVERIFY(w.camera());
    QVERIFY(w.enterNewPatient("张三"));
    QVERIFY(w.startCamera());
    QVERIFY(w.snapshot());
    const qint64 first = w.pictures().fieldByName(u"ID").asInteger();
    const QByteArray stored = storedPictureHash(w, first);

    // The caption panel opened on the picture and a caption typed, not closed.
    PictureArea &area = *w.main().pictures;
    QTest::mouseClick(area.largePanel(0)->ASActiveButton4, Qt::LeftButton);
    test::typeText(area.DBMemo2(), caption.left(20));
    if (caption.size() > 20)
        area.DBMemo2()->insertPlainText(caption.mid(20)); // pasted
    QVERIFY(w.pictures().isEditing());
    if (turned) {
        w.dialogs.modalActions.enqueue([](QDialog &dialog) {
            static_cast<TfmBigPic &>(dialog).SpeedButton17->click(); // 右转
            dialog.accept();
            return dialog.result();
        });
        area.N4Click();
    }
    w.dialogs.shown.clear();

    // The camera's own snapshot button.
    QTest::mouseClick(w.ui().ASActiveButton1, Qt::LeftButton);

    QCOMPARE(w.count("select count(*) from 诊断图"), taken ? 2 : 1);
    if (taken) {
        QVERIFY(w.dialogs.shown.isEmpty());
        QCOMPARE(w.count(QString("select count(*) from 诊断图 where ID=%1 and 说明='%2'").arg(first).arg(caption)), 1);
        QCOMPARE(storedPictureHash(w, first) != stored, turned);
    } else {
        // Said once, and what was typed is still there to be put right.
        QCOMPARE(w.dialogs.texts("error").size(), 1);
        QVERIFY(w.pictures().isEditing());
        QCOMPARE(w.pictures().fieldByName(u"说明").asString(), caption);
    }
}

QTEST_MAIN(TestSnapshotKeepsWork)
#include "tst_snapshotkeepswork.moc"
