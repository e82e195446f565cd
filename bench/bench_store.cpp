// Store page benchmark, run on demand:
//
//     cmake --build build --target bench_store && xvfb-run -a ./build/bench/bench_store
//
// Renders a catalogue of 500 products with the program's font (it stops when the fonts are missing)
// and style sheet, and times each render until the page is on screen (laid out at its final size and
// painted: see page_bench.h):
// - cold: the first render of a new page, no card built yet (the first catalogue answer);
// - new catalogue: every product changed since the render before (no card can be kept), 10 rounds;
// - same catalogue again: the answer of a refresh or of a later visit, 10 rounds;
// - filter: the category buttons "web" then "all", 10 rounds each.
// Each as median [min-max]. Goal: on screen in under 50 ms, cold included.
//
// Uses the window system of the display (xcb under xvfb-run), the offscreen platform without one.
// The catalogue request of the page goes to a closed loopback port.

#include "ui/views/store/page_store.h"

#include "page_bench.h"
#include "support/temp_workdir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int PRODUCT_COUNT = 500;
constexpr int ROUNDS = 10;

ProductList catalogue(int generation = 0)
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
        product["downloads"] = 1000 + i + generation;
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

    UiSettle settle;
    const auto timed = [&settle](const std::function<void()> &change, UiSettle::Result *last = nullptr) {
        QElapsedTimer timer;
        timer.start();
        change();
        const UiSettle::Result result = settle.wait(timer);
        if (last)
            *last = result;
        return result.on_screen_ms;
    };

    UiSettle::Result cold_result;
    const double cold = timed([&] { page.on_products_loaded(true, catalogue()); }, &cold_result);
    const int cards_built = static_cast<int>(
        page.grid_widget->findChildren<QWidget *>(QStringLiteral("store_card"), Qt::FindDirectChildrenOnly)
            .size());
    std::vector<double> fresh, same, web, all;
    for (int i = 1; i <= ROUNDS; ++i) {
        const ProductList products = catalogue(i);
        fresh.push_back(timed([&] { page.on_products_loaded(true, products); }));
    }
    const ProductList products = catalogue(ROUNDS);
    for (int i = 0; i < ROUNDS; ++i)
        same.push_back(timed([&] { page.on_products_loaded(true, products); }));
    for (int i = 0; i < ROUNDS; ++i) {
        web.push_back(timed([&] { page.apply_filter(QStringLiteral("web")); }));
        all.push_back(timed([&] { page.apply_filter(QStringLiteral("all")); }));
    }

    // Scrolled from the top to the bottom a wheel step (120 px) at a time: cards come as they near sight.
    std::vector<double> scrolling;
    QScrollBar *bar = page.scroll->verticalScrollBar();
    bar->setValue(0);
    timed([] {});
    for (int value = 120; value <= bar->maximum(); value += 120)
        scrolling.push_back(timed([&] { bar->setValue(value); }));

    std::printf("platform %s, page 1400 x 900 px, font %s\n", qPrintable(QGuiApplication::platformName()),
                qPrintable(QApplication::font().family()));
    std::printf("store, %d products, until on screen (goal < 50 ms):\n", PRODUCT_COUNT);
    std::printf(
        "  cold, first render: %.1f ms (%d paint events, %d layout requests, %d busy passes; %d cards "
        "built)\n",
        cold, cold_result.paints, cold_result.layouts, cold_result.passes, cards_built);
    std::printf("  new catalogue:      %s\n", qPrintable(spread(fresh)));
    std::printf("  same catalogue:     %s\n", qPrintable(spread(same)));
    std::printf("  filter \"web\":       %s\n", qPrintable(spread(web)));
    std::printf("  filter \"all\":       %s\n", qPrintable(spread(all)));
    std::printf("  scrolling to the end, %zu wheel steps of 120 px: each %s\n", scrolling.size(),
                qPrintable(spread(scrolling)));
    return 0;
}
