// The ordered pool that decides brivalo-check's logs on several workers: results in the order of
// the jobs, within the window, and an exception that stops it.

#include "cli/ordered_pool.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

class CliOrderedPoolTest : public QObject {
    Q_OBJECT

private slots:
    void run_in_order_under_random_delays_data();
    void run_in_order_under_random_delays();
    void run_in_order_stops_at_an_exception_data();
    void run_in_order_stops_at_an_exception();
};

void CliOrderedPoolTest::run_in_order_under_random_delays_data() {
    QTest::addColumn<unsigned>("workers");
    QTest::addColumn<size_t>("window");
    QTest::newRow("1 worker") << 1u << size_t(1);
    QTest::newRow("3 workers, window 5") << 3u << size_t(5);
    QTest::newRow("8 workers, window 32") << 8u << size_t(32);
}

// Results come out in the order of the jobs however long each takes, and no more of them are
// taken than the window holds while the delivery lags behind.
void CliOrderedPoolTest::run_in_order_under_random_delays() {
    QFETCH(unsigned, workers);
    QFETCH(size_t, window);
    constexpr int JOBS = 1500;
    int handed_out = 0; // under the pool's lock, as `next` runs
    std::atomic<int> delivered = 0;
    int most_ahead = 0;
    std::vector<int> order;
    brivalo::run_in_order<int, int>(
        [&]() -> std::optional<int> {
            most_ahead = std::max(most_ahead, handed_out - delivered.load());
            if (handed_out == JOBS)
                return std::nullopt;
            return handed_out++;
        },
        [](const int& job) {
            std::this_thread::sleep_for(
                std::chrono::microseconds(QRandomGenerator::global()->bounded(300)));
            return job * 3;
        },
        [&](int& result) {
            if (result % 7 == 0) // a slow reader now and then
                std::this_thread::sleep_for(std::chrono::microseconds(400));
            order.push_back(result / 3);
            ++delivered;
        },
        workers, window);
    QCOMPARE(order.size(), size_t(JOBS));
    for (int i = 0; i < JOBS; ++i)
        QCOMPARE(order[size_t(i)], i);
    // The window, and the one result that is being delivered.
    QVERIFY2(most_ahead <= int(window) + 1, qPrintable(QString::number(most_ahead)));
    QVERIFY2(most_ahead >= int(window) - 1 || workers == 1, // the bound was met, not just kept
             qPrintable(QString::number(most_ahead)));
}

void CliOrderedPoolTest::run_in_order_stops_at_an_exception_data() {
    QTest::addColumn<bool>("from_work"); // thrown by the work on a job, or by its delivery
    QTest::newRow("delivery") << false;
    QTest::newRow("work") << true;
}

// An exception from the delivery, or from the work on a job in that job's turn, stops the jobs
// not yet started, lets the running ones end and reaches the caller; nothing is delivered
// after it.
void CliOrderedPoolTest::run_in_order_stops_at_an_exception() {
    QFETCH(bool, from_work);
    struct Stop {
        int at;
    };
    std::atomic<int> started = 0;
    int handed_out = 0;
    int delivered = 0;
    constexpr size_t WINDOW = 8;
    try {
        brivalo::run_in_order<int, int>(
            [&]() -> std::optional<int> {
                if (handed_out == 100'000)
                    return std::nullopt;
                return handed_out++;
            },
            [&](const int& job) {
                ++started;
                std::this_thread::sleep_for(std::chrono::microseconds(50));
                if (from_work && job == 20)
                    throw Stop{job};
                return job;
            },
            [&](int& result) {
                ++delivered;
                if (result == 20)
                    throw Stop{result};
            },
            4, WINDOW);
        QFAIL("the exception did not reach the caller");
    } catch (const Stop& stop) {
        QCOMPARE(stop.at, 20);
    }
    QCOMPARE(delivered, from_work ? 20 : 21);
    QVERIFY2(started <= 21 + int(WINDOW), qPrintable(QString::number(started)));
    QCOMPARE(started.load(), handed_out);
}

QTEST_GUILESS_MAIN(CliOrderedPoolTest)
#include "ordered_pool_test.moc"
