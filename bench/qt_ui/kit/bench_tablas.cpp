// Loading and sorting a list screen of 5,000 rows, and drawing emoji icons the first and second time.
#include "qt_ui/kit/iconos_qt.h"
#include "qt_ui/kit/tablas_qt.h"
#include "store/database.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QTemporaryDir>

namespace {

// Multiplying by 7919, which shares no factor with 5,000, gives 5,000 different names in scrambled
// order: row 0 is "Producto 0", row 1 is "Producto 2919". Sorting by name therefore has real work
// to do. Every ninth row has a null date, to exercise the empty case.
Filas filas_de_prueba(int n) {
    const QStringList cols{"id", "nombre", "categoria", "precio", "stock", "minimo", "vence", "activo"};
    Filas r;
    r.reserve(n);
    for (int i = 0; i < n; ++i)
        r << Fila(cols, {qint64(i + 1), QString("Producto %1").arg((i * 7919) % n), QString("Cat %1").arg(i % 17),
                         (i * 37 % 1000) / 10.0, qint64(i % 50), qint64(5),
                         i % 9 == 0 ? QVariant() : QVariant(QString("2025-%1-10").arg(1 + i % 12, 2, 10, QChar('0'))),
                         qint64(i % 2)});
    return r;
}

// A list screen that serves its rows from memory, so the benchmark measures the table and not a
// store query.
class Pantalla5000 : public PantallaTabla {
public:
    // armar() is called here and not left to the base constructor, because only from this point do
    // virtual calls reach the overrides below.
    Pantalla5000(Database& db, Filas filas) : PantallaTabla({.db = db}), filas_(std::move(filas)) {
        titulo = "Productos";
        armar();
    }
    Filas filas_;
    // False while the screen is built and shown, so that any refresh then finds no rows; the
    // benchmark turns it on just before timing.
    bool cargar = false;

protected:
    QList<Columna> columnas() override {
        // t gives a field as text, k gives its stored value, so numbers keep comparing as numbers.
        auto t = [](const char* c) { return [c = QString(c)](const Fila& f) { return QVariant(f.texto(c)); }; };
        auto k = [](const char* c) { return [c = QString(c)](const Fila& f) { return f[c]; }; };
        return {
            {"ID", k("id"), 60},
            {"Nombre", t("nombre"), 300, [](const Fila& f) { return QVariant(f.texto("nombre").toLower()); }},
            {"Categoría", t("categoria"), 150},
            {"Precio", [](const Fila& f) { return QVariant(QString("$%1").arg(f.real("precio"), 0, 'f', 2)); }, 100,
             k("precio"), true},
            {"Stock", k("stock"), 80, nullptr, true},
            {"Mín.", k("minimo"), 80, nullptr, true},
            {"Vence", [](const Fila& f) { return QVariant(f.texto_opt("vence").value_or("-")); }, 120,
             [](const Fila& f) {
                 // A list led by 1 for a missing date and by 0 for a real one places the empty
                 // dates after all the others in ascending order.
                 return f.es_nulo("vence") ? QVariant(QVariantList{1, QString()}) : QVariant(QVariantList{0, f["vence"]});
             }},
            {"Activo", [](const Fila& f) { return QVariant(f.flag("activo") ? "Sí" : "No"); }, 80,
             [](const Fila& f) { return QVariant(f.flag("activo")); }, true},
        };
    }
    Filas buscar(const QString&) override { return cargar ? filas_ : Filas{}; }
};

// Points to a local of main, which sets it before the run and outlives every benchmark.
QTemporaryDir* carpeta = nullptr;

void BM_CargarYOrdenar5000(benchmark::State& state) {
    Database db(carpeta->filePath("bench.db"));
    Pantalla5000 p(db, filas_de_prueba(5000));
    p.resize(1366, 700);
    p.show();
    p.cargar = true;
    int columna = 0;
    for (auto _ : state) {
        // Removing the indicator and the proxy's sort returns the rows to load order. Otherwise
        // the order left by the previous pass would still apply while the new rows load, mixing
        // two sorts in one time.
        p.tabla->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        p.proxy->sort(-1);
        p.refrescar();
        // Cycles through columns 1 to 7 and skips the id, whose rows already arrive in ascending
        // order. The reported time is thus an average over different kinds of sort key.
        p.tabla->sortByColumn(1 + (columna++ % 7), Qt::AscendingOrder);
        benchmark::DoNotOptimize(p.proxy->rowCount());
    }
}
BENCHMARK(BM_CargarYOrdenar5000)->Unit(benchmark::kMillisecond);

// Every iteration draws an emoji not drawn before.
void BM_IconoEmojiPrimeraVez(benchmark::State& state) {
    // With 200 iterations this runs from U+1F400 to U+1F4C7. The count must stay fixed: if the
    // library chose it, it would call the function several times, each starting again at emoji
    // already drawn.
    char32_t c = U'\U0001F400';
    for (auto _ : state) {
        const QString e = QString::fromUcs4(&c, 1);
        benchmark::DoNotOptimize(iconos_qt::icono_para_emoji(e));
        ++c;
    }
}
BENCHMARK(BM_IconoEmojiPrimeraVez)->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_IconoEmojiSegundaVez(benchmark::State& state) {
    // Draws the icon once outside the loop, so even the first timed pass is a repeat.
    iconos_qt::icono_para_emoji(QStringLiteral("💰"));
    for (auto _ : state) benchmark::DoNotOptimize(iconos_qt::icono_para_emoji(QStringLiteral("💰")));
}
BENCHMARK(BM_IconoEmojiSegundaVez)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    carpeta = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
