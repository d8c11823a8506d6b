// The table of every control of the main window that writes
// (writeorder_table.h), with the processor falling silent while the edit's
// writes are on their way: the keep-alive gives the link up, one message
// names every edit that was not sent, and once the processor answers again
// and the link is made anew the window shows what the processor holds.
#include "writeorder_table.h"

#include <QtTest>

using namespace writeorder;

class WriteOrderLossTest : public QObject, public Bench
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void viewsEqualProcessorAfterALoss_data();
    void viewsEqualProcessorAfterALoss();

private:
    QTemporaryDir workDir;
};

void WriteOrderLossTest::initTestCase()
{
    // No link attempt of the window's own: the test links again.
    mainwindowsim::initSuite(workDir, 60000, 50);
}

void WriteOrderLossTest::cleanup()
{
    close();
}

void WriteOrderLossTest::viewsEqualProcessorAfterALoss_data()
{
    addRows({Answer::Silent});
}

void WriteOrderLossTest::viewsEqualProcessorAfterALoss()
{
    runRow();
}

QTEST_MAIN(WriteOrderLossTest)
#include "test_writeorder_loss.moc"
