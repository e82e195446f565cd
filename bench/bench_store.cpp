// Store page benchmark, run on demand:
//
//     cmake --build build --target bench_store && ./build/bench/bench_store
//
// Renders a catalogue of 500 products (every card built anew, as on each filter change, resize and
// catalogue answer) 10 times and prints the median and the longest. Goal: under 50 ms.
//
// Runs on the offscreen platform; the catalogue request of the page goes to a closed loopback port.

#include "ui/views/store/page_store.h"

#include "support/temp_workdir.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int PRODUCT_COUNT = 500;
constexpr int ROUNDS = 10;

ProductList catalogue()
{
    const char *categories[] = {"Web", "Database", "Tool", "Web Application"};
    ProductList products;
    for (int i = 0; i < PRODUCT_COUNT; ++i) {
        ProductRecord product = ProductRecord::object();
        product["id"] = "product-" + std::to_string(i);
        product["name"] = "Ürün " + std::to_string(i);
        product["description"] = "Tek tıkla kurulan örnek bir uygulama; PHP yerleşik sunucusuyla çalışır.";
        product["category"] = categories[i % 4];
        product["author"] = "Kormen Labs";
        product["rating"] = (i % 3) ? 4.5 : 0.0;
        product["tags"] = {"official", "php", "extra"};
        product["downloads"] = 1000 + i;
        product["price"] = (i % 5) ? 0.0 : 9.99;
        product["download_url"] = "http://127.0.0.1:9/downloads/p.zip";
        products.push_back(product);
    }
    return products;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("HALVEX_PORTAL_URL", "http://127.0.0.1:9");
    QApplication app(argc, argv);
    TempWorkdir dir;
    if (!dir.is_valid())
        return 1;

    PageStore page;
    page.resize(1400, 900);
    page.show();
    QCoreApplication::processEvents();
    const ProductList products = catalogue();

    std::vector<double> built;
    std::vector<double> times;
    for (int i = 0; i < ROUNDS; ++i) {
        QElapsedTimer timer;
        timer.start();
        page.on_products_loaded(true, products);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        built.push_back(timer.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents(); // polish, lay out and paint
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(built.begin(), built.end());
    std::sort(times.begin(), times.end());
    std::printf(
        "store render, %d products: cards built in %.1f ms (median), drawn after %.1f ms (median), longest "
        "%.1f ms (goal < 50 ms)\n",
        PRODUCT_COUNT, built[built.size() / 2], times[times.size() / 2], times.back());
    return 0;
}
