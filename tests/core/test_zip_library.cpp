#include "core/zip_library.h"

#include <QTest>
#include <QThread>

#include <vector>

// libzip, loaded by name when the first package is unpacked.
class TestZipLibrary : public QObject {
    Q_OBJECT

private slots:
    // The name fixed at build time loads, with every function, once for all threads.
    void the_system_library_loads_once()
    {
        QString error;
        const ZipLibrary *library = ZipLibrary::get(&error);
        QVERIFY2(library, qPrintable(error));
        QVERIFY(error.isEmpty());
        std::vector<const ZipLibrary *> seen(4, nullptr);
        std::vector<std::unique_ptr<QThread>> threads;
        for (std::size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back(QThread::create([&seen, i] { seen[i] = ZipLibrary::get(); }));
        for (auto &thread : threads)
            thread->start();
        for (auto &thread : threads)
            QVERIFY(thread->wait(10000));
        for (const ZipLibrary *other : seen)
            QCOMPARE(other, library);

        // It reads: an empty archive from memory has no entries.
        // The end-of-central-directory record alone: its signature and 18 bytes of zeros.
        static const unsigned char empty_archive[22] = {'P', 'K', 5, 6};
        zip_error_t zip_error;
        library->error_init(&zip_error);
        zip_source_t *source =
            library->source_buffer_create(empty_archive, sizeof empty_archive, 0, &zip_error);
        QVERIFY(source);
        zip_t *archive = library->open_from_source(source, ZIP_RDONLY, &zip_error);
        QVERIFY2(archive, library->error_strerror(&zip_error));
        QCOMPARE(library->get_num_entries(archive, 0), zip_int64_t(0));
        library->discard(archive);
        library->error_fini(&zip_error);
    }

    // A library that is not there, or one without libzip's functions: no table, and a reason that
    // names the file.
    void a_wrong_library_is_refused_with_its_reason_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not there") << QStringLiteral("libhalvex-no-such-library.so.7")
                                   << QStringLiteral("cannot be loaded");
        QTest::newRow("another library")
            << QStringLiteral("libz.so.1") << QStringLiteral("has no function zip_discard");
    }

    void a_wrong_library_is_refused_with_its_reason()
    {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        QString error;
        QCOMPARE(ZipLibrary::load(file, &error), nullptr);
        QVERIFY2(error.contains(file) && error.contains(reason), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestZipLibrary)
#include "test_zip_library.moc"
