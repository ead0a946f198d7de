// The screen contract: the one start-up registration, the registry's rules, the page found from a
// screen's class, and the menu openers reached through the window.
#include "comun/bd_temporal.h"
#include "qt_ui/ayuda_dialogos.h"
#include "qt_ui/dobles_ventana.h"

#include "qt_ui/kit/pantallas_qt.h"
#include "qt_ui/principal/todas_las_pantallas_qt.h"
#include "qt_ui/kit/tablas_qt.h"
#include "qt_ui/principal/ventana_qt.h"
#include "store/acceso_conexion.h"

#include <sqlite3.h>

#include <QStackedWidget>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace {

using pantallas_qt::Registro;

// Sidebar screens that are not built yet: the window shows the placeholder for each. A screen that
// lands registers itself in registrar_todo and leaves this list, or these tests fail.
const QStringList SIN_PANTALLA_TODAVIA{
};

// Sidebar order: the sales screen first, then the items of each group. A later test compares the
// window's own list with this one, order included.
QStringList ids_de_la_barra() {
    QStringList ids{ventana_qt::VENTAS.id};
    for (const auto& grupo : ventana_qt::GRUPOS)
        for (const auto& item : grupo.items) ids.append(item.id);
    return ids;
}

// A factory that yields no page. It is enough for the registry tests, which store and look up
// factories without calling them.
PaginaConstruida vacia(const ContextoPantalla&) { return {}; }

TEST(RegistroDePantallas, LaLlamadaDeArranqueRegistraCadaPantallaQueLaBarraLista) {
    Registro r;
    pantallas_qt::registrar_todo(r);
    const QStringList barra = ids_de_la_barra();
    // The check runs both ways. Each sidebar id must have a factory unless it is on the pending
    // list, each registered id must be in the sidebar, and the pending list may name only sidebar
    // ids. With that list empty, every sidebar item needs a registered screen.
    for (const QString& id : barra)
        EXPECT_EQ(r.fabrica_de(id) != nullptr, !SIN_PANTALLA_TODAVIA.contains(id))
            << id.toStdString() << (SIN_PANTALLA_TODAVIA.contains(id) ? ": registered, drop it from the list"
                                                                       : ": not registered by registrar_todo");
    for (const QString& id : r.pantallas())
        EXPECT_TRUE(barra.contains(id)) << id.toStdString() << " is registered but the sidebar has no such item";
    for (const QString& id : SIN_PANTALLA_TODAVIA) EXPECT_TRUE(barra.contains(id)) << id.toStdString();
}

TEST(RegistroDePantallas, UnIdRepetidoEsUnErrorYQuitarLoLibera) {
    Registro r;
    r.pantalla("productos", vacia, {.tras_la_venta = true});
    r.pantalla("clientes", vacia);
    r.pantalla("controlados", vacia, {.tras_la_venta = true});
    EXPECT_THROW(r.pantalla("clientes", vacia), std::logic_error);
    r.abridor("apariencia", [](const pantallas_qt::ContextoMenu&) {});
    EXPECT_THROW(r.abridor("apariencia", [](const pantallas_qt::ContextoMenu&) {}), std::logic_error);
    // Ids come back in the order they were registered, and tras_la_venta is the flagged subset in
    // that same order. Removing an id takes it out of both, after which it can be registered again
    // without the flag.
    EXPECT_EQ(r.pantallas(), (QStringList{"productos", "clientes", "controlados"}));
    EXPECT_EQ(r.tras_la_venta(), (QStringList{"productos", "controlados"}));
    EXPECT_EQ(r.abridores(), QStringList{"apariencia"});
    r.quitar("productos");
    EXPECT_FALSE(r.fabrica_de("productos"));
    EXPECT_EQ(r.tras_la_venta(), QStringList{"controlados"});
    r.pantalla("productos", vacia);
    EXPECT_TRUE(r.fabrica_de("productos"));
    EXPECT_FALSE(r.abridor_de("nada"));
}

class SinNada : public QWidget {};
// Has all that pagina_de looks for: a refrescar method, an oscuro member and the CajaDeLaVentana
// interface. SinNada has none of them, so its page carries empty callbacks and a null caja.
class ConTodo : public QWidget, public CajaDeLaVentana {
public:
    int refrescos = 0;
    bool oscuro = false;
    void refrescar() { ++refrescos; }
    QList<VentaEnEspera> ventas_en_espera() const override { return {}; }
    bool hay_venta_en_curso() const override { return false; }
    void _ver_en_espera() override {}
    void _cerrar_turno() override {}
    void _turno() override {}
    void agregar_renglon(const Renglon&) override {}
};

TEST(RegistroDePantallas, LaPaginaSeArmaDeLaClaseDeLaPantalla) {
    SinNada sin_nada;
    const PaginaConstruida a = pantallas_qt::pagina_de(&sin_nada);
    EXPECT_EQ(a.pantalla, &sin_nada);
    EXPECT_FALSE(a.refrescar);
    EXPECT_FALSE(a.poner_oscuro);
    EXPECT_EQ(a.caja, nullptr);

    ConTodo con_todo;
    const PaginaConstruida b = pantallas_qt::pagina_de(&con_todo);
    ASSERT_TRUE(b.refrescar);
    ASSERT_TRUE(b.poner_oscuro);
    b.refrescar();
    b.poner_oscuro(true);
    EXPECT_EQ(con_todo.refrescos, 1);
    EXPECT_TRUE(con_todo.oscuro);
    // CajaDeLaVentana is the second base, so its address inside the object differs from the
    // widget's; the cast makes the comparison use the right one.
    EXPECT_EQ(b.caja, static_cast<CajaDeLaVentana*>(&con_todo));
}

// The registry is shared by the whole process, so each test saves a copy on the way in and puts it
// back on the way out. A test may then clear or extend it without affecting the next one.
class VentanaRegistrada : public BdTemporal {
protected:
    void SetUp() override {
        BdTemporal::SetUp();
        guardado_ = pantallas_qt::registro();
        fondo_ = std::make_unique<dialogos_qt::Silencio>(true, false);
        admin = *db->obtener_empleado(db->crear_empleado("ana", "clave1", "Ana López Ruiz", true));
    }
    void TearDown() override {
        fondo_.reset();
        pantallas_qt::registro() = guardado_;
        BdTemporal::TearDown();
    }
    Fila admin;

private:
    Registro guardado_;
    std::unique_ptr<dialogos_qt::Silencio> fondo_;
};

TEST_F(VentanaRegistrada, LaVentanaMuestraLoQueRegistroElArranqueYElMarcadorParaLoDemas) {
    // Starts from an empty registry because registering an id twice throws, and registrar_todo
    // would run into ids that are already there.
    pantallas_qt::registro() = Registro();
    pantallas_qt::registrar_todo(pantallas_qt::registro());
    VentanaPrincipal v(*db, admin, false);
    ASSERT_EQ(v.ids_de_pantallas(), ids_de_la_barra());
    for (const QString& id : ids_de_la_barra()) {
        const bool pendiente = qobject_cast<PantallaPendiente*>(v.pantalla(id)) != nullptr;
        EXPECT_EQ(pendiente, SIN_PANTALLA_TODAVIA.contains(id)) << id.toStdString();
    }
}

TEST_F(VentanaRegistrada, UnAbridorDelMenuCorreSobreLaVentanaConSuUsuario) {
    QWidget* sobre = nullptr;
    QString quien;
    bool admin_visto = false;
    // The opener captures locals of this test by reference. That is sound because it runs inside
    // the test, and TearDown then replaces the registry that holds it.
    pantallas_qt::registro().abridor("atajos", [&](const pantallas_qt::ContextoMenu& c) {
        sobre = c.ventana;
        quien = c.empleado_getter();
        admin_visto = c.es_admin;
        EXPECT_EQ(&c.db, db.get());
    });
    // The opener gets its context from the window: the window itself, its database, the name of
    // the employee it was opened for and whether that employee is an administrator.
    VentanaPrincipal v(*db, admin, false);
    v.abrir_desde_menu("atajos");
    EXPECT_EQ(sobre, &v);
    EXPECT_EQ(quien, "ana");
    EXPECT_TRUE(admin_visto);
    EXPECT_THROW(v.abrir_desde_menu("no_existe"), std::out_of_range);
}

// Every statement the store's connection starts while this lives, by its SQL text: the counting seam
// for what a screen reads.
class Lecturas {
public:
    // SQLite keeps one trace callback per connection, so a second Lecturas on the same connection
    // would replace the first. It also keeps this object's address, which is why copying is
    // disabled.
    explicit Lecturas(Database& db) : h_(conexion_de(db).handle()) {
        sqlite3_trace_v2(h_, SQLITE_TRACE_STMT, &Lecturas::anotar, this);
    }
    // Takes the callback off before the object goes away. The connection must still be open at
    // this point, so a Lecturas has to be declared after its Database.
    ~Lecturas() { sqlite3_trace_v2(h_, 0, nullptr, nullptr); }
    Lecturas(const Lecturas&) = delete;
    Lecturas& operator=(const Lecturas&) = delete;
    QStringList sentencias;

private:
    static int anotar(unsigned, void* yo, void* st, void*) {
        // sqlite3_sql gives the statement as it was prepared, with placeholders instead of bound
        // values, so two runs compare equal even if their parameters differ.
        static_cast<Lecturas*>(yo)->sentencias.append(QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(st))));
        return 0;
    }
    sqlite3* h_;
};

// Stores exactly two clients, pets, products and suppliers, so the lists compared below are never
// empty, and fills the registry afresh with the start-up screens.
class PrimeraVista : public VentanaRegistrada {
protected:
    void SetUp() override {
        VentanaRegistrada::SetUp();
        const qint64 luz = db->agregar_cliente("Luz Ramos", "5511111111", "", "");
        const qint64 raul = db->agregar_cliente("Raúl Soto", "5522222222", "", "");
        db->agregar_mascota(luz, "Firulais", "Perro");
        db->agregar_mascota(raul, "Michi", "Gato");
        db->agregar_producto("X-1", "Vitamina", {}, "Suplementos", 1, 2, 3, 1, {}, {}, {});
        db->agregar_producto("X-2", "Collar", {}, "Accesorios", 10, 25, 3, 8, {}, {}, {});
        db->agregar_proveedor("Distribuidora Norte");
        db->agregar_proveedor("Farmacéutica del Sur");
        pantallas_qt::registro() = Registro();
        pantallas_qt::registrar_todo(pantallas_qt::registro());
    }
    // Every screen but the cash register replaced by an empty page that reads nothing.
    static void solo_la_caja() {
        for (const QString& id : pantallas_qt::registro().pantallas()) {
            if (id == ventana_qt::VENTAS.id) continue;
            // The id has to be removed first, since registering it again would throw. The new page
            // is a bare widget with no refresh callback, so the window still finds a page for
            // every id.
            pantallas_qt::registro().quitar(id);
            pantallas_qt::registro().pantalla(id, [](const ContextoPantalla&) { return PaginaConstruida{.pantalla = new QWidget}; });
        }
    }
    // What building a window, then `despues` on it, read from the store, on a connection of its own
    // (a connection keeps the top bar's counts while nothing moved).
    QStringList lecturas(const std::function<void(VentanaPrincipal&)>& despues) {
        const std::unique_ptr<Database> propia = otra_conexion();
        // Tracing starts before the window is built, so the reads of its construction count. The
        // result is copied on return, before the window is destroyed, so its teardown adds
        // nothing.
        Lecturas l(*propia);
        VentanaPrincipal v(*propia, admin, false);
        despues(v);
        return l.sentencias;
    }
};

// Building the window builds every screen, but only the cash register, shown first, reads the store;
// a saved setting or a sale does not wake a screen that was never shown either.
TEST_F(PrimeraVista, UnaPantallaNuncaMostradaNoLeeNada) {
    for (const QString& id : pantallas_qt::registro().pantallas()) {
        if (id == ventana_qt::VENTAS.id) continue;
        Lecturas l(*db);
        const PaginaConstruida p = (*pantallas_qt::registro().fabrica_de(id))(
            {.db = *db, .ident = id, .es_admin = true, .permiso = [](const QString&) { return true; }});
        EXPECT_EQ(l.sentencias.join("\n").toStdString(), "") << id.toStdString() << " read while it was built";
        // No window has taken this page over, so the test deletes it.
        delete p.pantalla;
    }
    const auto configurar_y_vender = [](VentanaPrincipal& v) {
        v.tras_configurar();
        v._tras_vender(std::nullopt);
    };
    // This run must come first: solo_la_caja changes the registry for the rest of the test. If the
    // two lists of statements are equal, the other screens added no read of their own.
    const QStringList con_todas = lecturas(configurar_y_vender);
    solo_la_caja();
    const QStringList sin_ellas = lecturas(configurar_y_vender);
    // Guards the comparison: two empty lists would also be equal if the trace recorded nothing.
    EXPECT_FALSE(sin_ellas.isEmpty());
    EXPECT_EQ(con_todas.join("\n").toStdString(), sin_ellas.join("\n").toStdString());
}

struct CasoPrimeraVista {
    const char* id;
    std::function<Filas(Database&)> listado;  // what the screen lists, straight from the store
};

TEST_F(PrimeraVista, SuPrimeraVistaMuestraLasFilasDelStore) {
    const QList<CasoPrimeraVista> casos{
        {"clientes", [](Database& d) { return d.buscar_clientes(); }},
        {"mascotas", [](Database& d) { return d.buscar_mascotas(); }},
        {"productos", [](Database& d) { return d.buscar_productos(); }},
        {"proveedores", [](Database& d) { return d.buscar_proveedores(); }},
    };
    VentanaPrincipal v(*db, admin, false);
    // Sorted, because the test asks whether the same rows are present, not in which order the
    // screen holds them.
    auto ids = [](const Filas& filas) {
        QList<qint64> r;
        for (const Fila& f : filas) r.append(f.entero("id"));
        std::sort(r.begin(), r.end());
        return r;
    };
    for (const CasoPrimeraVista& caso : casos) {
        SCOPED_TRACE(caso.id);
        auto* pantalla = dynamic_cast<PantallaTabla*>(v.pantalla(caso.id));
        ASSERT_NE(pantalla, nullptr);
        // The window exists but the screen has not been shown yet, so its model is empty. mostrar
        // is what triggers the first read.
        EXPECT_EQ(pantalla->modelo->rowCount(), 0);
        v.mostrar(caso.id);
        const Filas esperadas = caso.listado(*db);
        EXPECT_EQ(ids(pantalla->modelo->filas()), ids(esperadas));
        EXPECT_EQ(esperadas.size(), 2);
        EXPECT_FALSE(pantalla->pie->text().isEmpty());
    }
}

}  // namespace
