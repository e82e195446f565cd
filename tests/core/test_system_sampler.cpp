/*
 * Follows the figures from the text of /proc to the percentages that SystemSampler reports. The
 * parser tests compare sample text with readings worked out by hand, and cpu_delta() checks the
 * load between two pairs of counters. The sampler tests then swap the readers for lambdas with
 * fixed results, and the last one uses the real system. Processor times are running totals since
 * boot, so a load always needs two readings, and a sampler's first answer is 0.
 */
#include "core/platform/proc_stats_parser.h"
#include "core/system_sampler.h"

#include <QTest>

#include <chrono>
#include <cmath>

#include <unistd.h>

// The /proc readers on sample text, the processor-load delta, and the sampler that keeps the
// previous reading, with fixed raw figures and with the machine's own.

Q_DECLARE_METATYPE(std::optional<platform::MemoryReading>)
Q_DECLARE_METATYPE(std::optional<platform::CpuTimes>)

namespace {

// The kB in /proc/meminfo stands for 1024 bytes, while the expected readings are in bytes.
constexpr std::uint64_t KiB = 1024;

// Free and available memory differ widely here, so taking the wrong line would show. The last line
// has no unit.
const char *const MEMINFO = "MemTotal:       16318252 kB\n"
                            "MemFree:         1022340 kB\n"
                            "MemAvailable:    8270664 kB\n"
                            "Buffers:          512204 kB\n"
                            "Cached:          6921712 kB\n"
                            "SwapCached:            0 kB\n"
                            "HugePages_Total:       0\n";

// A kernel before 3.14: no MemAvailable line.
const char *const MEMINFO_OLD = "MemTotal:        2048000 kB\n"
                                "MemFree:          300000 kB\n"
                                "Buffers:          100000 kB\n"
                                "Cached:           600000 kB\n"
                                "Active:           900000 kB\n";

// The second line also begins with cpu, so the summary has to be told apart by its whole first
// word.
const char *const STAT = "cpu  4705 356 584 3699176 23060 0 277 11 7 3\n"
                         "cpu0 1393 280 203 922327 2706 0 185 5 0 0\n"
                         "intr 114930548 113199788 3 0 5 263 0 4 [...]\n"
                         "ctxt 1990473\n";

} // namespace

class TestSystemSampler : public QObject {
    Q_OBJECT

private slots:
    void meminfo_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<std::optional<platform::MemoryReading>>("expected");
        // In use are 16318252 - 8270664 = 8047588 kB.
        QTest::newRow("in use is total less available")
            << QByteArray(MEMINFO)
            << std::optional(platform::MemoryReading{16318252 * KiB, (16318252 - 8270664) * KiB});
        // Free, buffers and cache add up to 300000 + 100000 + 600000 = 1000000 kB, which leaves
        // 1048000 kB in use.
        QTest::newRow("without MemAvailable: free, buffers and cache count as available")
            << QByteArray(MEMINFO_OLD)
            << std::optional(platform::MemoryReading{2048000 * KiB, (2048000 - 1000000) * KiB});
        QTest::newRow("CR LF lines, order of lines does not matter")
            << QByteArray("MemAvailable: 500 kB\r\nMemTotal: 2000 kB\r\n")
            << std::optional(platform::MemoryReading{2000 * KiB, 1500 * KiB});
        // 100 - 150 would wrap around to a huge unsigned number, so the amount in use stops at 0.
        QTest::newRow("more available than total is all free")
            << QByteArray("MemTotal: 100 kB\nMemAvailable: 150 kB\n")
            << std::optional(platform::MemoryReading{100 * KiB, 0});
        QTest::newRow("no MemTotal") << QByteArray("MemFree: 100 kB\nMemAvailable: 100 kB\n")
                                     << std::optional<platform::MemoryReading>();
        // A total of 0 gives no reading; a percentage of it would mean dividing by zero.
        QTest::newRow("MemTotal 0") << QByteArray("MemTotal: 0 kB\nMemAvailable: 0 kB\n")
                                    << std::optional<platform::MemoryReading>();
        // Cached memory alone is no basis for the fallback, which needs MemFree.
        QTest::newRow("neither MemAvailable nor MemFree")
            << QByteArray("MemTotal: 100 kB\nCached: 10 kB\n") << std::optional<platform::MemoryReading>();
        // The unreadable total counts as absent, so this ends like the row without MemTotal.
        QTest::newRow("garbage numbers are skipped") << QByteArray("MemTotal: lots kB\nMemAvailable: 1 kB\n")
                                                     << std::optional<platform::MemoryReading>();
        QTest::newRow("empty") << QByteArray() << std::optional<platform::MemoryReading>();
    }

    void meminfo()
    {
        QFETCH(QByteArray, text);
        QFETCH(std::optional<platform::MemoryReading>, expected);
        const auto reading = parse_meminfo(std::string_view(text.constData(), text.size()));
        QCOMPARE(reading.has_value(), expected.has_value());
        // If only one side had a value, the comparison above has already ended the test, so
        // reading can be dereferenced here.
        if (expected) {
            QCOMPARE(reading->total, expected->total);
            QCOMPARE(reading->used, expected->used);
        }
    }

    void proc_stat_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<std::optional<platform::CpuTimes>>("expected");
        // user nice system idle iowait irq softirq steal; guest and guest_nice are inside user and nice.
        const std::uint64_t total = 4705 + 356 + 584 + 3699176 + 23060 + 0 + 277 + 11;
        // Idle and iowait count as not busy: the total is 3728169 and the busy part 5933. The last
        // two figures of the line, 7 and 3, are not added.
        QTest::newRow("summary line, guest not counted twice")
            << QByteArray(STAT) << std::optional(platform::CpuTimes{total - 3699176 - 23060, total});
        // Without an iowait field only idle is taken off: 10 + 0 + 30 = 40 of 100.
        QTest::newRow("old kernel, four fields")
            << QByteArray("cpu 10 0 30 60\n") << std::optional(platform::CpuTimes{40, 100});
        // Ten ones, of which the first eight make the total; less idle and iowait, 6 are busy.
        QTest::newRow("summary line after others")
            << QByteArray("intr 1 2 3\ncpu 1 1 1 1 1 1 1 1 1 1\n") << std::optional(platform::CpuTimes{6, 8});
        QTest::newRow("only per-processor lines")
            << QByteArray("cpu0 1 2 3 4\ncpu1 1 2 3 4\n") << std::optional<platform::CpuTimes>();
        // Idle is the fourth field, and without it busy and total can't be separated.
        QTest::newRow("too few fields") << QByteArray("cpu 1 2 3\n") << std::optional<platform::CpuTimes>();
        QTest::newRow("empty") << QByteArray() << std::optional<platform::CpuTimes>();
    }

    void proc_stat()
    {
        QFETCH(QByteArray, text);
        QFETCH(std::optional<platform::CpuTimes>, expected);
        const auto times = parse_proc_stat(std::string_view(text.constData(), text.size()));
        QCOMPARE(times.has_value(), expected.has_value());
        if (expected) {
            QCOMPARE(times->busy, expected->busy);
            QCOMPARE(times->total, expected->total);
        }
    }

    void cpu_delta_data()
    {
        QTest::addColumn<quint64>("busy0");
        QTest::addColumn<quint64>("total0");
        QTest::addColumn<quint64>("busy1");
        QTest::addColumn<quint64>("total1");
        QTest::addColumn<double>("percent");
        // 50 more busy out of 200 more in total is 25 percent.
        QTest::newRow("a quarter busy") << 100ull << 1000ull << 150ull << 1200ull << 25.0;
        QTest::newRow("all busy") << 0ull << 0ull << 80ull << 80ull << 100.0;
        QTest::newRow("idle") << 5ull << 10ull << 5ull << 90ull << 0.0;
        // The total has not moved, so the division would be 0 by 0; the answer is 0 instead.
        QTest::newRow("no time passed") << 5ull << 10ull << 5ull << 10ull << 0.0;
        // The later figures are smaller, and unsigned subtraction would wrap around; this too must
        // give 0.
        QTest::newRow("counters went back") << 50ull << 100ull << 10ull << 20ull << 0.0;
    }

    void cpu_delta()
    {
        QFETCH(quint64, busy0);
        QFETCH(quint64, total0);
        QFETCH(quint64, busy1);
        QFETCH(quint64, total1);
        QFETCH(double, percent);
        QCOMPARE(cpu_percent({busy0, total0}, {busy1, total1}), percent);
    }

    // The first reading has nothing to compare with; later ones cover the time since the previous one,
    // and readings too close together repeat the last load.
    void sampler_keeps_the_previous_reading()
    {
        // The steps are 300 of 1000, 0 of 1 and 1000 of 999. The last comes to slightly over 100
        // percent and has to be capped, which gives the expected 30, 0 and 100.
        std::vector<platform::CpuTimes> times = {{100, 1000}, {400, 2000}, {400, 2001}, {1400, 3000}};
        size_t next = 0;
        SystemReaders readers;
        readers.memory = [] { return std::optional(platform::MemoryReading{4000, 1000}); };
        // Hands out the next reading on each call. The lambda refers to times and next in this
        // function, and at() throws if the sampler reads more often than planned.
        readers.cpu = [&] { return std::optional(times.at(next++)); };

        // With a minimum interval of 0 no reading counts as too soon, so each call gives a new
        // load.
        SystemSampler sampler(readers, std::chrono::milliseconds(0));
        auto stats = sampler.read();
        QVERIFY(stats);
        QCOMPARE(stats->cpu_percent, 0.0);
        QCOMPARE(stats->memory_used, std::uint64_t(1000));
        QCOMPARE(stats->memory_percent, 25.0);
        QCOMPARE(sampler.read()->cpu_percent, 30.0);
        QCOMPARE(sampler.read()->cpu_percent, 0.0);
        QCOMPARE(sampler.read()->cpu_percent, 100.0);

        // Plays the same readings again for a second sampler. Its interval of an hour makes the
        // second call repeat 0, where the first sampler gave 30.
        next = 0;
        SystemSampler slow(readers, std::chrono::hours(1));
        QCOMPARE(slow.read()->cpu_percent, 0.0);
        QCOMPARE(slow.read()->cpu_percent, 0.0); // too soon: the first interval has not begun to count
    }

    void sampler_reports_nothing_when_a_figure_is_missing()
    {
        // Only one reader is replaced in each case, the other keeps its default. One missing
        // figure is enough for read() to return nothing.
        SystemReaders no_memory;
        no_memory.memory = [] { return std::optional<platform::MemoryReading>(); };
        QVERIFY(!SystemSampler(no_memory).read());
        SystemReaders no_cpu;
        no_cpu.cpu = [] { return std::optional<platform::CpuTimes>(); };
        QVERIFY(!SystemSampler(no_cpu).read());
    }

    // The machine's own figures: the total is the physical memory, and a busy processor shows.
    void sampler_reads_this_machine()
    {
        const auto memory = platform::read_memory();
        QVERIFY(memory);
        // Converted to double before multiplying, so the product can't overflow a long. The
        // kernel's total may differ from it by less than 1 percent.
        const double physical = double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGESIZE));
        QVERIFY(std::abs(double(memory->total) - physical) / physical < 0.01);
        QVERIFY(memory->used > 0 && memory->used < memory->total);

        // Uses the default readers and the default minimum interval. The busy half second below
        // has to be longer than that interval, or the second reading would only repeat the 0 of
        // the first.
        SystemSampler sampler;
        const auto first = sampler.read();
        QVERIFY(first);
        QCOMPARE(first->cpu_percent, 0.0);
        QVERIFY(first->memory_percent > 0.0 && first->memory_percent < 100.0);

        // Keep this thread busy for half a second, then the load since the first reading is above 0.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        // volatile keeps the compiler from removing the additions, whose result nobody uses.
        volatile std::uint64_t spin = 0;
        while (std::chrono::steady_clock::now() < until)
            spin = spin + 1;
        const auto second = sampler.read();
        QVERIFY(second);
        QVERIFY2(second->cpu_percent > 0.0 && second->cpu_percent <= 100.0,
                 qPrintable(QString::number(second->cpu_percent)));
    }
};

QTEST_GUILESS_MAIN(TestSystemSampler)
#include "test_system_sampler.moc"
