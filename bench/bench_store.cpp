// Store page benchmark, run on demand:
//
//     cmake --build build --target bench_store && xvfb-run -a ./build/bench/bench_store
//
// Renders a catalogue of 500 products (every card built anew, as on each catalogue answer, filter
// change and resize) 10 times with the program's font and style sheet, and prints the median time
// until the cards are built and until the page is on screen (laid out at its final size and painted:
// see page_bench.h), and the longest. Goal: on screen in under 50 ms.
//
// Uses the window system of the display (xcb under xvfb-run), the offscreen platform without one.
// The catalogue request of the page goes to a closed loopback port.

#include "ui/views/store/page_store.h"

#include "page_bench.h"
#include "support/temp_workdir.h"

#include <QApplication>
#include <QElapsedTimer>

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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("HALVEX_PORTAL_URL", "http://127.0.0.1:9");
    QApplication app(argc, argv);
    TempWorkdir dir;
    if (!dir.is_valid())
        return 1;
    apply_program_look(app, dir.work());

    PageStore page;
    show_for_bench(page, 1400, 900);
    const ProductList products = catalogue();

    UiSettle settle;
    std::vector<double> built;
    std::vector<double> shown;
    UiSettle::Result last;
    for (int i = 0; i < ROUNDS; ++i) {
        QElapsedTimer timer;
        timer.start();
        page.on_products_loaded(true, products);
        built.push_back(timer.nsecsElapsed() / 1e6);
        last = settle.wait(timer);
        shown.push_back(last.on_screen_ms);
    }
    std::printf("platform %s, page 1400 x 900 px\n", qPrintable(QGuiApplication::platformName()));
    std::printf("store render, %d products: cards built in %.1f ms, on screen after %.1f ms (medians), "
                "longest %.1f ms (goal < 50 ms); last round: %d paint events, %d layout requests, %d "
                "busy passes\n",
                PRODUCT_COUNT, median(built), median(shown), longest(shown), last.paints, last.layouts,
                last.passes);
    return 0;
}
