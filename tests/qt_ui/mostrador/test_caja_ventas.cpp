// The cash register inside the real main window: scanning and typing, the cart, held sales, the pickers,
// and the checkout down to the stored sale.
#include "store/acceso_conexion.h"
#include "comun/bd_temporal.h"
#include "qt_ui/ayuda_capturas.h"
#include "qt_ui/ayuda_dialogos.h"
#include "qt_ui/dobles_ventana.h"

#include "qt_ui/mostrador/caja_qt.h"
#include "qt_ui/kit/campos_qt.h"
#include "qt_ui/mostrador/cobrables_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/pantallas_qt.h"
#include "qt_ui/kit/tablas_qt.h"
#include "qt_ui/principal/ventana_qt.h"
#include "store/reloj.h"
#include "store/rutas.h"
#include "store/utilidades.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <limits>
#include <memory>

namespace {

using dialogos_qt::Registro;
using pantallas_qt::registro;
using ventana_qt::ganchos;

// These three builders give the record a silenced dialog is expected to leave: kind, title,
// message. A test can then compare a whole log with one ==. Questions have no builder; a test that
// expects one writes the "question" record out or looks at single fields.
Registro aviso(const QString& titulo, const QString& mensaje) { return {QStringLiteral("warning"), titulo, mensaje}; }
Registro info(const QString& titulo, const QString& mensaje) { return {QStringLiteral("info"), titulo, mensaje}; }
Registro error(const QString& titulo, const QString& mensaje) { return {QStringLiteral("error"), titulo, mensaje}; }

// Base for the register tests. SetUp prepares the database and the global hooks but opens no
// window, so that a test can add its products, clients and settings first and then call
// abrir_caja(). Everything global that SetUp replaces has a saved copy among the private members.
class Caja : public BdTemporal {
protected:
    // The order matters: the base class comes first because db and carpeta are used below, and the
    // globals are copied before the lines that overwrite them, or TearDown would put the test's
    // own hooks back.
    void SetUp() override {
        BdTemporal::SetUp();
        // The clock stands still at 09:00:00 on 4 March 2024, which lets tests compare the time of
        // a held sale and the text of the on-screen clock exactly.
        reloj::fijar(QDateTime(QDate(2024, 3, 4), QTime(9, 0, 0)));
        rutas::fijar_base(carpeta.path());
        ganchos_ = ganchos();
        registro_ = registro();
        ticket_ = caja_qt::abrir_ticket();
        devolucion_ = caja_qt::abrir_devolucion();
        terminal_ = caja_qt::terminal_del_cobro();
        // This silence lasts for the whole test and answers yes to the questions that no inner
        // silenciar() catches, so a window with nobody at the keyboard does not block the run. A
        // test that has to press the keys itself drops it.
        fondo = std::make_unique<dialogos_qt::Silencio>(true, false);
        campos_qt::que_las_cantidades_se_reemplacen(qApp);  // as at start-up
        // The server belongs to whoever called the hook; the test keeps a plain pointer to change
        // its counter later. That pointer is good only while the owner keeps the server alive.
        ganchos().crear_servidor = [this](Database&) {
            auto s = std::make_unique<ServidorDePrueba>(QStringLiteral("s"));
            servidor = s.get();
            return s;
        };
        // A log-in that ends with nobody logged in. The count is what matters: it tells a test
        // whether the window got as far as asking for another user.
        ganchos().iniciar_sesion = [this](Database&) {
            ++sesiones;
            return std::optional<Fila>();
        };
        // The existing "ventas" entry is taken out first, so that the name leads to the real
        // register when the window builds its screens.
        registro().quitar(QStringLiteral("ventas"));
        caja_qt::registrar(registro());
        // Instead of opening a ticket, the sale's id and lines are kept for the test. The id tells
        // it which stored sale to read back, and al_ver_ticket, when set, runs at the very moment
        // the ticket would be on screen.
        caja_qt::abrir_ticket() = [this](QWidget*, Database&, const Fila& venta, const Filas& detalle) {
            tickets.append(venta.entero(QStringLiteral("id")));
            lineas_del_ticket = detalle;
            if (al_ver_ticket) al_ver_ticket();
        };
        admin = *db->obtener_empleado(
            db->crear_empleado(QStringLiteral("ana"), QStringLiteral("clave1"), QStringLiteral("Ana López Ruiz"), true));
    }

    // The reverse of SetUp: the window goes while the silence, the hooks and the database it was
    // built on are still there, and the database goes last. Moving ventana.reset() down would
    // destroy the screens after what they refer to.
    void TearDown() override {
        ventana.reset();
        // Objects released with deleteLater() wait for an event loop, and none runs between tests.
        // Sending the deferred deletes here destroys them now, before the database they may refer
        // to is closed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        fondo.reset();
        ganchos() = ganchos_;
        registro() = registro_;
        caja_qt::abrir_ticket() = ticket_;
        caja_qt::abrir_devolucion() = devolucion_;
        caja_qt::terminal_del_cobro() = terminal_;
        rutas::soltar_base();
        BdTemporal::TearDown();
    }

    // The main window with the real cash register, shown and active so that keys reach the focus.
    TabVentas* abrir_caja() {
        ventana = std::make_unique<VentanaPrincipal>(*db, admin, false);
        ventana->resize(1366, 768);
        ventana->show();
        // Focus can only be checked and typed into once the window is active, so this comes before
        // enfocar_busqueda().
        activar(ventana.get());
        // The cast works because SetUp registered the real register under this name. The check
        // after it makes sure the window's own caja member points to that same screen and not to a
        // second one.
        caja = qobject_cast<TabVentas*>(ventana->pantalla(QStringLiteral("ventas")));
        EXPECT_EQ(ventana->caja, caja);
        caja->enfocar_busqueda();
        return caja;
    }

    // Adds a product and returns its id. With cuenta false its stock is not counted, so a stock of
    // 0 does not stop a sale; with controlado true it asks for a prescription at checkout.
    // Low-stock alerts are off for all of these products.
    qint64 producto(const QString& codigo, const QString& nombre, double precio, qint64 stock, bool cuenta = true,
                    bool controlado = false, const QString& categoria = QString()) {
        return db->agregar_producto(codigo, nombre, QString(), categoria, precio / 2, precio, stock, 0, QString(),
                                    QString(), QString(),
                                    {.es_controlado = controlado, .controla_stock = cuenta, .alerta_stock = false});
    }

    // Keys as a keyboard or a reader sends them: each to whatever has the focus at that moment, 1 ms apart.
    static void teclear(const QString& texto) {
        // The focus is looked up again for each character because handling one key may move it. A
        // code that begins on a table can therefore end in the search box, which is the behaviour
        // the scanning tests rely on.
        for (const QChar c : texto) QTest::keyClicks(QApplication::focusWidget(), QString(c), Qt::NoModifier, 1);
    }
    // What the window manager does for a window that opens: it gets the keyboard.
    static void activar(QWidget* w) {
        QApplication::setActiveWindow(w);
        // Activation arrives through the event loop, so it has to be waited for. Without the wait
        // the next key could go out while no widget of this window has the focus.
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    }
    static void tecla(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }
    // A reader is taken to send the code and then Return, so one scan is the characters plus that
    // key. The same helper serves for typing a name and pressing Enter.
    static void escanear(const QString& codigo) {
        teclear(codigo);
        tecla(Qt::Key_Return);
    }

    // The cart as "name x quantity", in cart order.
    QStringList renglones() const {
        // This reads the cart data and not the table, so sorting the table on screen does not
        // change the result. Compare it with mostradas(), which follows the screen.
        QStringList r;
        for (const Renglon& l : caja->carrito) r << QStringLiteral("%1 x%2").arg(l.nombre).arg(l.cantidad);
        return r;
    }
    // This goes through the view's own model, so the rows come in the order the user sees, sorting
    // included, and the texts are the formatted ones, such as "$150.00".
    QStringList mostradas(const QTableView* t, int columna = 0) const {
        QStringList r;
        for (int i = 0; i < t->model()->rowCount(); ++i) r << t->model()->index(i, columna).data().toString();
        return r;
    }

    std::unique_ptr<dialogos_qt::Silencio> fondo;
    std::unique_ptr<VentanaPrincipal> ventana;
    // Borrowed from ventana, which owns the screen: it dangles after ventana.reset() and has to be
    // fetched again for each new window.
    TabVentas* caja = nullptr;
    ServidorDePrueba* servidor = nullptr;
    Fila admin;
    int sesiones = 0;
    QList<qint64> tickets;
    Filas lineas_del_ticket;
    // Optional: the ticket hook checks it before calling. Tests use it to note the order of events
    // or to open a window of their own in the ticket's place.
    std::function<void()> al_ver_ticket;

private:
    // Copies of the global hooks as they were before SetUp. TearDown writes them back so that the
    // next test in the same process does not call lambdas that point into a fixture that is gone.
    ventana_qt::Ganchos ganchos_;
    pantallas_qt::Registro registro_;
    caja_qt::AbridorTicket ticket_;
    caja_qt::AbridorDevolucion devolucion_;
    caja_qt::FabricaTerminal terminal_;
};

// ---- scanning ----

TEST_F(Caja, UnEscaneoAgregaSuProductoUnaVezDondeQuieraQueEsteElFoco) {
    // The scanned code is contained in another product's code, and that product sorts first by name.
    producto(QStringLiteral("17501234567890"), QStringLiteral("Alfa contiene el código"), 10, 50);
    producto(QStringLiteral("7501234567890"), QStringLiteral("Zeta exacto"), 25, 50);
    abrir_caja();
    // One place for the focus to be when the reader fires. The widget comes from a function that
    // is called inside the loop and whose result is a plain QWidget pointer, whatever the member's
    // own type.
    struct Caso {
        const char* foco;
        std::function<QWidget*()> widget;
    };
    const QList<Caso> casos{
        {"la búsqueda", [this] { return caja->busqueda; }},
        {"la tabla del carrito", [this] { return caja->tabla_carrito; }},
        {"la tabla de resultados", [this] { return caja->tabla_resultados; }},
        {"el botón ＋", [this] { return caja->boton_mas; }},
        {"Finalizar venta", [this] { return caja->boton_finalizar; }},
    };
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.foco);
        c.widget()->setFocus();
        // A widget that cannot take the focus would leave it where it was, and the case would pass
        // while testing some other widget. The assertion stops that.
        ASSERT_EQ(QApplication::focusWidget(), c.widget());
        auto silencio = dialogos_qt::silenciar(true);
        escanear(QStringLiteral("7501234567890"));
        ++n;
        // The cart is not emptied between cases, so the quantity grows by one each time: "Zeta
        // exacto x3" after the third. A scan that is lost or counted twice shows up in the case
        // that caused it.
        EXPECT_EQ(renglones(), QStringList{QStringLiteral("Zeta exacto x%1").arg(n)});
        // No shift is open in this fixture, so a Return that reached "Finalizar venta" as a press
        // would leave an error in this log.
        EXPECT_TRUE(silencio.registro().isEmpty());
        EXPECT_EQ(caja->busqueda->text(), QString());
        EXPECT_EQ(QApplication::focusWidget(), caja->busqueda);
    }
}

TEST_F(Caja, CincuentaEscaneosSeguidosSumanCadaUnoUnaVez) {
    QStringList codigos;
    for (int i = 0; i < 5; ++i) {
        // Eleven fixed digits and two padded ones make thirteen, from 7500000000000 to
        // 7500000000004. The codes differ only in the last digit, so a key lost or left over from
        // the scan before would find another product or none.
        codigos << QStringLiteral("75000000000%1").arg(i, 2, 10, QLatin1Char('0'));
        producto(codigos.last(), QStringLiteral("Producto %1").arg(i), 10 + i, 100);
    }
    abrir_caja();
    // The codes take turns, so each scan follows one of a different product: 50 scans over 5 codes
    // give 10 units of each, well inside the stock of 100.
    for (int i = 0; i < 50; ++i) escanear(codigos[i % 5]);
    EXPECT_EQ(renglones(), (QStringList{"Producto 0 x10", "Producto 1 x10", "Producto 2 x10", "Producto 3 x10",
                                        "Producto 4 x10"}));
    // Ten units of each price: 10 × (10 + 11 + 12 + 13 + 14) = 600.
    EXPECT_EQ(caja->total->text(), QStringLiteral("TOTAL: $600.00"));
}

TEST_F(Caja, TrasUnRechazoElCodigoQuedaSeleccionadoYElSiguienteEscaneoLoReemplaza) {
    producto(QStringLiteral("111"), QStringLiteral("Agotado"), 10, 0);
    producto(QStringLiteral("222"), QStringLiteral("Con stock"), 10, 5);
    producto(QStringLiteral("7501000000001"), QStringLiteral("Croquetas"), 10, 2);
    producto(QStringLiteral("7509999999999"), QStringLiteral("Arena"), 10, 5);
    abrir_caja();
    {
        auto silencio = dialogos_qt::silenciar(true);
        escanear(QStringLiteral("111"));
        EXPECT_EQ(silencio.registro(), (QList<Registro>{aviso("Sin stock", "'Agotado' no tiene stock disponible.")}));
    }
    EXPECT_TRUE(caja->carrito.isEmpty());
    EXPECT_EQ(caja->busqueda->text(), QStringLiteral("111"));
    // The refused code stays readable but selected, so the first key of the next scan replaces it.
    // Left unselected, the next code would be added to its end and match nothing.
    EXPECT_EQ(caja->busqueda->selectedText(), QStringLiteral("111"));
    // A third unit of a product with two refused at reader speed: the list shows that code's product alone,
    // not the matches of the first keys ("75") the reader's speed left on screen.
    {
        auto silencio = dialogos_qt::silenciar(true);
        // The first scan also has to replace the "111" left selected above. Two units fit the
        // stock, and the third is refused with a single notice. "Arena" begins with the same 750,
        // so a list filtered by the first keys alone would show both products.
        for (int i = 0; i < 3; ++i) escanear(QStringLiteral("7501000000001"));
        EXPECT_EQ(silencio.registro(), (QList<Registro>{aviso("Stock insuficiente", "Solo hay 2 unidades disponibles.")}));
    }
    EXPECT_EQ(caja->busqueda->text(), QStringLiteral("7501000000001"));
    EXPECT_EQ(mostradas(caja->tabla_resultados), QStringList{QStringLiteral("Croquetas")});
    // Only the cart is emptied. The refused code is still in the search box, so the scan of "222"
    // again has to replace it.
    caja->carrito.clear();
    escanear(QStringLiteral("222"));
    EXPECT_EQ(renglones(), QStringList{QStringLiteral("Con stock x1")});
}

TEST_F(Caja, UnRefrescoDelTelefonoAMitadDelEscaneoNoLoParte) {
    producto(QStringLiteral("7501234567890"), QStringLiteral("Croquetas"), 25, 10);
    abrir_caja();
    teclear(QStringLiteral("750123"));
    // The new counter value is what the window finds when it looks at the phone's server on the
    // next line, which sets off a refresh with six digits of the code already typed.
    servidor->contador = 7;
    ventana->_mirar_el_telefono();
    EXPECT_EQ(caja->busqueda->text(), QStringLiteral("750123"));
    // A refresh that selected the text would let the next digit wipe out the first six, and one
    // that moved the cursor would put the rest in the wrong place. That is why text, selection and
    // cursor are checked separately.
    EXPECT_EQ(caja->busqueda->selectedText(), QString());
    EXPECT_EQ(caja->busqueda->cursorPosition(), 6);
    // The other seven digits: 750123 followed by 4567890 makes the product's full code.
    escanear(QStringLiteral("4567890"));
    EXPECT_EQ(renglones(), QStringList{QStringLiteral("Croquetas x1")});
}

TEST_F(Caja, EnterConUnNombreAgregaLaPrimeraFilaComoSeVeYSinFilasNoHaceNada) {
    producto(QStringLiteral("A1"), QStringLiteral("Shampoo barato"), 50, 10);
    producto(QStringLiteral("A2"), QStringLiteral("Shampoo caro"), 300, 10);
    abrir_caja();
    // Sorted by price, highest first: the first row on screen is the expensive one.
    caja->tabla_resultados->sortByColumn(2, Qt::DescendingOrder);
    escanear(QStringLiteral("shampoo"));
    // The word is not a code, so Enter takes the first row of the view. With prices 300 and 50 in
    // descending order that is "Shampoo caro", although the other one was created first.
    EXPECT_EQ(renglones(), QStringList{QStringLiteral("Shampoo caro x1")});
    auto silencio = dialogos_qt::silenciar(true);
    escanear(QStringLiteral("nadaparecido"));
    EXPECT_EQ(renglones(), QStringList{QStringLiteral("Shampoo caro x1")});
    // With no rows, Enter opens no dialog and leaves the cart alone; the hint below the search is
    // the whole answer, so the counter is not held up by a window to close.
    EXPECT_TRUE(silencio.registro().isEmpty());
    EXPECT_FALSE(caja->pista->isHidden());
    EXPECT_EQ(caja->pista->text(),
              QStringLiteral("Nada con «nadaparecido». Si lo escaneaste, ese código todavía no está dado de alta en "
                             "ningún producto: se le pone al editarlo en el catálogo."));
}

TEST_F(Caja, LaBusquedaMuestraQuinceFilasYElStockSinContarComoRaya) {
    // Twenty matches, more than the list shows, so the count of 15 below is the limit at work and
    // not the number of products.
    for (int i = 0; i < 20; ++i) producto(QStringLiteral("C%1").arg(i), QStringLiteral("Collar %1").arg(i, 2, 10, QLatin1Char('0')), 80, i);
    producto(QStringLiteral("S1"), QStringLiteral("Baño"), 150, 0, false);
    abrir_caja();
    EXPECT_EQ(caja->tabla_resultados->model()->rowCount(), 0);
    teclear(QStringLiteral("collar"));
    caja->buscar();  // a deferred search runs now
    EXPECT_EQ(caja->tabla_resultados->model()->rowCount(), 15);
    caja->busqueda->setText(QStringLiteral("baño"));
    caja->buscar();
    // Column 3 is the stock and column 1 the category. The dash has two causes here: the stock is
    // not counted, and the product was created with an empty category. The stored stock of 0 must
    // not appear as a number.
    EXPECT_EQ(mostradas(caja->tabla_resultados, 3), QStringList{QStringLiteral("—")});
    EXPECT_EQ(mostradas(caja->tabla_resultados, 1), QStringList{QStringLiteral("—")});
    EXPECT_EQ(mostradas(caja->tabla_resultados, 2), QStringList{QStringLiteral("$150.00")});
    // A text of spaces lists products and gives no hint.
    caja->busqueda->setText(QStringLiteral("   "));
    caja->buscar();
    // Blank text filters nothing out, so the 21 products are cut to the same 15 rows.
    EXPECT_EQ(caja->tabla_resultados->model()->rowCount(), 15);
    EXPECT_TRUE(caja->pista->isHidden());
}

// ---- the cart ----

TEST_F(Caja, LasExistenciasLimitanLoQueSeAgrega) {
    const qint64 dos = producto(QStringLiteral("D2"), QStringLiteral("Dos piezas"), 10, 2);
    const qint64 cero = producto(QStringLiteral("D0"), QStringLiteral("Sin piezas"), 10, 0);
    const qint64 libre = producto(QStringLiteral("SC"), QStringLiteral("Sin contar"), 10, 0, false);
    abrir_caja();
    // One product added veces times, with the cart line and the notices it should leave. An empty
    // renglon means that no line at all is expected.
    struct Caso {
        qint64 id;
        int veces;
        QString renglon;
        QList<Registro> avisos;
    };
    // Three units asked of a stock of 2 leave two in the cart and one notice; a stock of 0 is
    // refused at the first unit with a different message; an uncounted product takes 40 units with
    // a stored stock of 0.
    const QList<Caso> casos{
        {dos, 3, QStringLiteral("Dos piezas x2"),
         {aviso("Stock insuficiente", "Solo hay 2 unidades disponibles.")}},
        {cero, 1, QString(), {aviso("Sin stock", "'Sin piezas' no tiene stock disponible.")}},
        {libre, 40, QStringLiteral("Sin contar x40"), {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.renglon.toStdString());
        caja->carrito.clear();
        auto silencio = dialogos_qt::silenciar(true);
        for (int i = 0; i < c.veces; ++i) caja->agregar_producto(*db->obtener_producto(c.id));
        // The empty case has to become an empty list, because a list holding one empty string
        // would not equal the list of an empty cart.
        EXPECT_EQ(renglones(), c.renglon.isEmpty() ? QStringList() : QStringList{c.renglon});
        EXPECT_EQ(silencio.registro(), c.avisos);
    }
}

TEST_F(Caja, MasMenosQuitarYVaciarActuanSobreElRenglonVistoEnUnCarritoOrdenado) {
    producto(QStringLiteral("A"), QStringLiteral("Arena"), 100, 2);
    producto(QStringLiteral("B"), QStringLiteral("Bozal"), 50, 10);
    producto(QStringLiteral("C"), QStringLiteral("Cepillo"), 75, 10);
    abrir_caja();
    for (const char* c : {"A", "B", "C"}) escanear(QString::fromLatin1(c));
    // Sorted by unit price, highest first: Arena, Cepillo, Bozal on screen.
    caja->tabla_carrito->sortByColumn(2, Qt::DescendingOrder);
    ASSERT_EQ(mostradas(caja->tabla_carrito), (QStringList{"Arena", "Cepillo", "Bozal"}));
    // The two helpers work in different numbering: elegir() takes a row as seen on screen, while
    // elegido() uses renglon_elegido(), which gives a position in the cart, or nothing when no row
    // is selected.
    auto elegir = [&](int fila_en_pantalla) { caja->tabla_carrito->selectRow(fila_en_pantalla); };
    auto elegido = [&] {
        const auto pos = caja->renglon_elegido();
        return pos ? caja->carrito[*pos].nombre : QStringLiteral("<nada>");
    };

    // Screen row 1 is Cepillo, which sits at cart position 2. If the row were used as a cart
    // position, Bozal would gain the unit instead. The selection must also still be on Cepillo
    // once the table has been updated.
    elegir(1);
    caja->boton_mas->click();
    EXPECT_EQ(renglones(), (QStringList{"Arena x1", "Bozal x1", "Cepillo x2"}));
    EXPECT_EQ(elegido(), QStringLiteral("Cepillo"));
    {
        auto silencio = dialogos_qt::silenciar(true);
        // Arena has one unit in the cart and two in stock, so the first click succeeds and the
        // second is refused. The notice here names the product, unlike the one shown when a unit
        // is added by scanning.
        elegir(0);
        caja->boton_mas->click();
        caja->boton_mas->click();
        EXPECT_EQ(silencio.registro(),
                  (QList<Registro>{aviso("Stock insuficiente", "Solo hay 2 unidades disponibles de 'Arena'.")}));
        EXPECT_EQ(renglones(), (QStringList{"Arena x2", "Bozal x1", "Cepillo x2"}));
    }
    // One unit less on a line of one removes it; the same cart position stays selected.
    elegir(2);
    // Screen row 2 is Bozal, at cart position 1. With it gone Cepillo moves from position 2 to 1,
    // and that is the line found selected afterwards.
    caja->boton_menos->click();
    EXPECT_EQ(renglones(), (QStringList{"Arena x2", "Cepillo x2"}));
    EXPECT_EQ(elegido(), QStringLiteral("Cepillo"));
    {
        auto silencio = dialogos_qt::silenciar(false);  // "No" to removing
        elegir(0);
        caja->boton_quitar->click();
        EXPECT_EQ(silencio.registro(), (QList<Registro>{{"question", "Confirmar", "¿Quitar este producto del carrito?"}}));
        EXPECT_EQ(renglones().size(), 2);
    }
    elegir(0);
    // The inner silence that said no has ended, so fondo answers this question with yes and the
    // line goes.
    caja->boton_quitar->click();
    EXPECT_EQ(renglones(), (QStringList{"Cepillo x2"}));
    // Unlike the minus button on a line of one, the remove button leaves nothing selected, so a
    // second press cannot take away the next line by mistake.
    EXPECT_EQ(caja->renglon_elegido(), std::nullopt);
    {
        auto silencio = dialogos_qt::silenciar(true);
        caja->boton_mas->click();
        caja->boton_menos->click();
        caja->boton_quitar->click();  // nothing selected: nothing happens
        const Registro sin_elegir = info("Aviso", "Selecciona un producto del carrito primero.");
        // Three clicks but two records: plus and minus ask for a selection, while the remove
        // button stays silent.
        EXPECT_EQ(silencio.registro(), (QList<Registro>{sin_elegir, sin_elegir}));
    }
    caja->boton_vaciar->click();
    EXPECT_TRUE(caja->carrito.isEmpty());
    EXPECT_EQ(caja->total->text(), QStringLiteral("TOTAL: $0.00"));
    auto silencio = dialogos_qt::silenciar(true);
    caja->boton_vaciar->click();  // an empty cart asks nothing
    EXPECT_TRUE(silencio.registro().isEmpty());
}

TEST_F(Caja, UnRenglonSinLimiteNuncaSeRechazaYElTotalRedondeaAPesos) {
    abrir_caja();
    Renglon estancia;
    estancia.nombre = QStringLiteral("Hospitalización de Firulais");
    estancia.cantidad = 3;
    estancia.precio_unitario = 100.5;
    // The line has no product behind it, so there is no stock to compare with and the plus button
    // has no limit to apply.
    caja->agregar_renglon(estancia);
    caja->tabla_carrito->selectRow(0);
    for (int i = 0; i < 5; ++i) caja->boton_mas->click();
    EXPECT_EQ(renglones(), QStringList{QStringLiteral("Hospitalización de Firulais x8")});
    // 3 units and 5 more make 8, and 8 × 100.50 = 804.00. This is a whole number of pesos already,
    // so the line's amount and the total agree.
    EXPECT_EQ(caja->total->text(), QStringLiteral("TOTAL: $804.00"));
    EXPECT_EQ(mostradas(caja->tabla_carrito, 3), QStringList{QStringLiteral("$804.00")});
}

// ---- held sales ----

TEST_F(Caja, PonerEnEsperaReanudarEIntercambiar) {
    producto(QStringLiteral("A"), QStringLiteral("Arena"), 100, 10);
    producto(QStringLiteral("B"), QStringLiteral("Bozal"), 50, 10);
    abrir_caja();
    EXPECT_EQ(caja->boton_en_espera->text(), QStringLiteral("📋 En espera (0)"));
    {
        auto silencio = dialogos_qt::silenciar(true);
        caja->boton_poner_en_espera->click();
        caja->boton_en_espera->click();
        // Both buttons answer an empty state with a notice: nothing in the cart to hold, and
        // nothing held to resume.
        EXPECT_EQ(silencio.registro(),
                  (QList<Registro>{info("Carrito vacío", "No hay ninguna venta en curso para poner en espera."),
                                   info("Ventas en espera", "No hay ventas en espera.")}));
    }
    // Arena is held first and Bozal second, which fixes what "the oldest" means further down.
    // Holding a sale also empties the cart for the next one.
    escanear(QStringLiteral("A"));
    caja->boton_poner_en_espera->click();
    escanear(QStringLiteral("B"));
    caja->boton_poner_en_espera->click();
    EXPECT_EQ(caja->boton_en_espera->text(), QStringLiteral("📋 En espera (2)"));
    EXPECT_EQ(caja->espera.first().hora, QDateTime(QDate(2024, 3, 4), QTime(9, 0, 0)));
    EXPECT_TRUE(caja->carrito.isEmpty());

    escanear(QStringLiteral("B"));
    {
        auto silencio = dialogos_qt::silenciar(false);  // "No": everything stays
        caja->boton_en_espera->click();
        // value(0) gives an empty record when no question was asked, so the comparison fails with
        // a readable message instead of reading past the end of the log.
        EXPECT_EQ(silencio.registro().value(0).titulo, QStringLiteral("Hay una venta en curso"));
        EXPECT_EQ(renglones(), QStringList{QStringLiteral("Bozal x1")});
    }
    caja->boton_en_espera->click();  // "Sí": the oldest comes back, the current cart goes last
    EXPECT_EQ(renglones(), QStringList{QStringLiteral("Arena x1")});
    // The queue was Arena, Bozal. Arena comes out of the front and the Bozal cart in progress goes
    // to the back, leaving Bozal, Bozal: still two held sales, so the button's count does not
    // change.
    ASSERT_EQ(caja->espera.size(), 2);
    EXPECT_EQ(caja->espera[0].carrito.first().nombre, QStringLiteral("Bozal"));
    EXPECT_EQ(caja->espera[1].carrito.first().nombre, QStringLiteral("Bozal"));
    EXPECT_EQ(caja->boton_en_espera->text(), QStringLiteral("📋 En espera (2)"));
    EXPECT_EQ(ventana->contar_alertas(), 2);
}

TEST_F(Caja, SalirYCambiarDeUsuarioSeNieganConUnaVentaEnEsperaOEnCurso) {
    producto(QStringLiteral("A"), QStringLiteral("Arena"), 100, 10);
    abrir_caja();
    // The two ways a sale can be pending: still in the cart, or put on hold with the cart empty.
    // Both must block leaving.
    struct Caso {
        const char* que;
        bool en_espera;
    };
    for (const Caso c : {Caso{"en curso", false}, Caso{"en espera", true}}) {
        SCOPED_TRACE(c.que);
        caja->carrito.clear();
        caja->espera.clear();
        escanear(QStringLiteral("A"));
        if (c.en_espera) caja->boton_poner_en_espera->click();
        for (const bool salir : {true, false}) {
            // Another screen is put in front first, so that finding "ventas" current afterwards
            // shows that the refusal brought the user back to the pending sale.
            ventana->mostrar(QStringLiteral("clientes"));
            auto silencio = dialogos_qt::silenciar(true);
            if (salir)
                EXPECT_FALSE(ventana->close());
            else
                ventana->_cambiar_usuario();
            const QString cuando = salir ? QStringLiteral("cerrar el sistema") : QStringLiteral("cambiar de usuario");
            EXPECT_EQ(silencio.registro(),
                      (QList<Registro>{aviso("Ventas en espera",
                                             QStringLiteral("Hay una venta pendiente. Finalízala o elimínala antes de %1.")
                                                 .arg(cuando))}));
            EXPECT_EQ(ventana->pantalla_actual, QStringLiteral("ventas"));
            // The user change must be refused before the log-in opens, not after; closing the
            // window never gets there either.
            EXPECT_EQ(sesiones, 0);
            if (c.en_espera) {
                // The held sale was resumed into the empty cart; a cart in progress is only shown.
                EXPECT_EQ(renglones(), QStringList{QStringLiteral("Arena x1")});
                // The refusal resumed the held sale into the cart. It goes back on hold so that
                // the second way of leaving starts from the same state as the first.
                caja->boton_poner_en_espera->click();
            }
        }
    }
}

// ---- consultations and services ----

QStringList entradas(const QComboBox* c) {
    QStringList r;
    for (int i = 0; i < c->count(); ++i) r << c->itemText(i);
    return r;
}

TEST_F(Caja, LasConsultasSeJuntanPorDoctorAlPrecioDeConsulta) {
    db->set_config(QStringLiteral("costo_consulta"), QStringLiteral("350"));
    db->agregar_doctor(QStringLiteral("Mario Díaz Paz"), QStringLiteral("Cirugía"), QStringLiteral("5512345678"),
                       QStringLiteral("111"));
    db->agregar_doctor(QStringLiteral("Laura Gómez Ruiz"), QString(), QStringLiteral("5512345679"), QStringLiteral("222"));
    abrir_caja();
    int elegir = 0;
    QStringList ofrecidos;
    QString precio;
    // This runs the lambda when a dialog of the type is shown. It has to exist before the click,
    // because the click does not return until the dialog closes, and only the lambda's own press
    // on the add button closes it.
    AlMostrarse<DialogoElegirDoctor> ver([&](DialogoElegirDoctor* d) {
        ofrecidos = entradas(d->lista);
        // The price is found by its place, as the second label among the dialog's children. A
        // label created ahead of it would make this read another text.
        precio = d->findChildren<QLabel*>().value(1)->text();
        d->lista->setCurrentIndex(elegir);
        d->boton_agregar->click();
    });
    // Laura twice and Mario once: the repeated doctor becomes one line with quantity 2 and the
    // other doctor gets a line of his own.
    for (const int i : {0, 0, 1}) {
        elegir = i;
        caja->boton_consulta->click();
    }
    EXPECT_EQ(ver.veces, 3);
    // Mario was added first but Laura is offered first, so the list does not follow the order of
    // creation. An empty specialty is spelled out instead of leaving a dangling dash.
    EXPECT_EQ(ofrecidos, (QStringList{"Laura Gómez Ruiz — Sin especialidad", "Mario Díaz Paz — Cirugía"}));
    EXPECT_EQ(precio, QStringLiteral("Costo de consulta: $350.00"));
    EXPECT_EQ(renglones(), (QStringList{"Consulta médica - Dr. Laura Gómez Ruiz x2", "Consulta médica - Dr. Mario Díaz Paz x1"}));
    for (const Renglon& r : caja->carrito) {
        EXPECT_DOUBLE_EQ(r.precio_unitario, 350.0);
        EXPECT_DOUBLE_EQ(r.costo_unitario, 0.0);
        // A consultation line carries neither a product nor a service id, so what keeps two
        // doctors apart in the cart is the name of the line.
        EXPECT_FALSE(r.producto_id || r.servicio_id);
    }
}

TEST_F(Caja, LosServiciosSeJuntanPorServicioYEmpleado) {
    const qint64 bano = db->agregar_servicio(QStringLiteral("Baño"), 200.0);
    db->agregar_servicio(QStringLiteral("Corte"), 150.0, {.costo_estimado = 120.0});
    db->crear_empleado(QStringLiteral("beto"), QStringLiteral("clave2"), QStringLiteral("Beto Pérez"), false);
    const qint64 carla = db->crear_empleado(QStringLiteral("carla"), QStringLiteral("clave3"), QStringLiteral("Carla Ríos"), false);
    // A removed employee must not be offered as the one who did the work; the list checked below
    // has ana and beto only.
    db->eliminar_empleado(carla);
    abrir_caja();
    // An appointment handed over earlier for the same service and employee takes the new unit, at its price.
    Renglon cita;
    cita.servicio_id = bano;
    cita.nombre = QStringLiteral("Baño");
    cita.precio_unitario = 180.0;
    cita.empleado_atendio = QStringLiteral("ana");
    caja->agregar_renglon(cita);

    // What to choose the next time the dialog opens. The lambda reads e by reference, so the loop
    // sets it before each click.
    struct Eleccion {
        int servicio;
        QString empleado;
    };
    Eleccion e;
    QStringList empleados_ofrecidos;
    AlMostrarse<DialogoElegirServicio> ver([&](DialogoElegirServicio* d) {
        empleados_ofrecidos = entradas(d->empleados);
        EXPECT_EQ(entradas(d->lista), (QStringList{"Baño — $200.00", "Corte — $150.00"}));
        d->lista->setCurrentIndex(e.servicio);
        d->empleados->setCurrentIndex(d->empleados->findText(e.empleado));
        d->boton_agregar->click();
    });
    // The first choice joins ana's appointment and makes it two units. Beto gets his own line for
    // the same service, the two choices without an employee share a third line, and Corte starts a
    // fourth.
    for (const Eleccion& paso : QList<Eleccion>{{0, "ana"}, {0, "beto"}, {0, ""}, {0, ""}, {1, ""}}) {
        e = paso;
        caja->boton_servicio->click();
    }
    EXPECT_EQ(empleados_ofrecidos, (QStringList{"", "ana", "beto"}));
    EXPECT_EQ(renglones(), (QStringList{"Baño x2", "Baño x1", "Baño x2", "Corte x1"}));
    const Carrito& c = caja->carrito;
    // The joined unit takes the price the line already had, 180, and not the service's 200.
    EXPECT_DOUBLE_EQ(c[0].precio_unitario, 180.0);
    EXPECT_EQ(c[1].empleado_atendio, std::optional<QString>(QStringLiteral("beto")));
    // The empty entry of the list is stored as no employee at all, not as an empty name.
    EXPECT_EQ(c[2].empleado_atendio, std::nullopt);
    // The service was created without an estimated cost, so its line costs 0; Corte brings the 120
    // it was given.
    EXPECT_DOUBLE_EQ(c[2].costo_unitario, 0.0);
    EXPECT_DOUBLE_EQ(c[3].costo_unitario, 120.0);
}

TEST_F(Caja, SinPrecioDeConsultaSinDoctoresOSinServiciosNoSeAgregaNada) {
    abrir_caja();
    {
        auto silencio = dialogos_qt::silenciar(true);
        caja->boton_consulta->click();
        EXPECT_EQ(silencio.registro(),
                  (QList<Registro>{info("Consulta médica", "No hay un costo de consulta configurado. Ve a la pantalla "
                                                           "«Consulta / Dr.» para establecerlo primero.")}));
    }
    db->set_config(QStringLiteral("costo_consulta"), QStringLiteral("350"));
    QStringList avisos;
    // With nothing to choose from, the dialog is built without its list and its add button, and
    // those members are null. Only the explanation and the close button can be used, so code that
    // touches the others has to check first.
    AlMostrarse<DialogoElegirDoctor> doctor([&](DialogoElegirDoctor* d) {
        EXPECT_EQ(d->lista, nullptr);
        EXPECT_EQ(d->boton_agregar, nullptr);
        avisos << d->falta->text();
        d->boton_cerrar->click();
    });
    AlMostrarse<DialogoElegirServicio> servicio([&](DialogoElegirServicio* d) {
        EXPECT_EQ(d->lista, nullptr);
        EXPECT_EQ(d->boton_agregar, nullptr);
        avisos << d->falta->text();
        d->boton_cerrar->click();
    });
    caja->boton_consulta->click();
    caja->boton_servicio->click();
    EXPECT_EQ(avisos, (QStringList{"No hay doctores registrados. Agrega uno en la pantalla «Consulta / Dr.» antes de continuar.",
                                   "No hay servicios registrados. Agrega uno en la pantalla «Servicios» antes de continuar."}));
    EXPECT_TRUE(caja->carrito.isEmpty());
}

// ---- the checkout ----

class Cobro : public Caja {
protected:
    // The checkout refuses to start without an open shift, so these tests begin with one. A test
    // about that refusal closes it itself.
    void SetUp() override {
        Caja::SetUp();
        db->abrir_turno(QStringLiteral("ana"), 100.0);
    }
    // The discount is a percentage and may have a fraction, such as 7.5. The phone number matters
    // when two clients share a name.
    qint64 cliente(const QString& nombre, const QString& telefono, double descuento = 0) {
        return db->agregar_cliente(nombre, telefono, QString(), QString(), {.descuento = descuento});
    }
    // The checkout over the current cart, built as "Finalizar venta" builds it.
    std::unique_ptr<DialogoFinalizarVenta> cobro() {
        // The sale type is worked out from the cart at this moment, so the lines have to be
        // scanned before the call. The dialog is a child of caja and also owned by the caller, so
        // it must be destroyed before the window is.
        return std::make_unique<DialogoFinalizarVenta>(caja, *db, caja->carrito, [] { return QStringLiteral("ana"); },
                                                       caja_qt::tipo_de_venta(caja->carrito));
    }
};

TEST_F(Cobro, UnPagoQueDejaMasCambioQueElBilleteMayorSePreguntaPrimero) {
    producto(QStringLiteral("P11"), QStringLiteral("Once"), 11, 10);
    abrir_caja();
    escanear(QStringLiteral("P11"));
    // The total is 11. Paying 1012 gives 1001 in change and is questioned; paying 1011 gives
    // exactly 1000 and is not, so the limit itself is allowed. The exact amount, 11, is the low
    // end.
    const struct {
        double paga;
        bool pregunta;
    } casos[] = {{9999999, true}, {1012, true}, {1011, false}, {1000, false}, {11, false}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.paga);
        auto d = cobro();
        d->recibido->setValue(c.paga);
        auto silencio = dialogos_qt::silenciar(false);  // every question answered No
        d->boton_confirmar->click();
        // The record is read by position below, so an empty log has to stop the test here.
        ASSERT_FALSE(silencio.registro().isEmpty());
        const auto& primera = silencio.registro()[0];
        if (c.pregunta) {
            EXPECT_EQ(primera.titulo, "Revisa el pago");
            EXPECT_EQ(primera.mensaje, QStringLiteral("Paga con %1 para un total de $11.00: el cambio sería %2. ¿Es correcto?")
                                           .arg(utilidades::formatear_moneda(c.paga), utilidades::formatear_moneda(c.paga - 11)));
            EXPECT_EQ(silencio.registro().size(), 1) << "No stops before the sale's own question";
        } else {
            // A plausible payment skips the extra question and goes straight to the usual one.
            // That one is also answered no, so neither branch records a sale.
            EXPECT_EQ(primera.titulo, "Confirmar venta");
        }
        EXPECT_FALSE(d->venta_id());
    }
}

TEST_F(Cobro, LasCifrasDelCobro) {
    const qint64 cien = producto(QStringLiteral("P100"), QStringLiteral("Cien"), 100, 10);
    producto(QStringLiteral("P199"), QStringLiteral("Ciento noventa y nueve"), 199, 10);
    const qint64 especial = producto(QStringLiteral("PE"), QStringLiteral("Especial"), 100, 10);
    const qint64 con_promo = producto(QStringLiteral("PP"), QStringLiteral("Con promoción"), 100, 10);
    db->agregar_promocion_producto(especial, QStringLiteral("PRECIO_ESPECIAL"), {.precio_especial = 120.0});
    db->agregar_promocion_producto(con_promo, QStringLiteral("PORCENTAJE_PRODUCTO"), {.porcentaje = 20});
    cliente(QStringLiteral("Diez"), QStringLiteral("5510000001"), 10);
    cliente(QStringLiteral("Siete y medio"), QStringLiteral("5510000002"), 7.5);
    cliente(QStringLiteral("Mitad"), QStringLiteral("5510000003"), 50);
    (void)cien;
    abrir_caja();
    struct Caso {
        const char* codigo;
        QString cliente;
        QString total;
        QString ahorro;
    };
    // Totals are rounded to the peso with halves going up, while the saving keeps its cents: 100
    // less 7.5 % is 92.50, charged as 93, and half of 199 is 99.50, charged as 100. A special
    // price above the normal one, 120 against 100, is charged as it is and shows no saving. An
    // unknown name gets the same promotion as the counter client.
    const QList<Caso> casos{
        {"P100", "Diez", "$90.00", "Descuento cliente (10%): -$10.00"},
        {"P100", "Siete y medio", "$93.00", "Descuento cliente (7.5%): -$7.50"},
        {"P199", "Mitad", "$100.00", "Descuento cliente (50%): -$99.50"},
        {"PE", "Cliente Mostrador", "$120.00", ""},
        {"PP", "Cliente Mostrador", "$80.00", "Promoción aplicada: -$20.00"},
        {"PP", "Nadie con ese nombre", "$80.00", "Promoción aplicada: -$20.00"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.codigo);
        caja->carrito.clear();
        escanear(QString::fromLatin1(c.codigo));
        auto d = cobro();
        // The name is typed, not picked from the list, so the figures have to follow the text
        // itself.
        d->cliente->setEditText(c.cliente);
        EXPECT_EQ(d->linea_total->text(), c.total);
        EXPECT_EQ(d->linea_ahorro->text(), c.ahorro);
    }
}

// A 7.5 % client keeps the half point from the form to the recorded sale: 459.89 less 7.5 % is
// 425.39825, a total of $425 once rounded to the peso (7 % would give $428, 8 % $423).
TEST_F(Cobro, UnClienteDeSieteYMedioPagaElTotalAlCentavo) {
    producto(QStringLiteral("P1"), QStringLiteral("Alimento"), 133.33, 10);
    producto(QStringLiteral("P2"), QStringLiteral("Collar"), 59.90, 10);
    const qint64 siete = cliente(QStringLiteral("Siete y medio"), QStringLiteral("5510000002"), 7.5);
    EXPECT_DOUBLE_EQ(db->obtener_cliente(siete)->real(QStringLiteral("descuento")), 7.5);
    abrir_caja();
    // Three at 133.33 and one at 59.90: 399.99 + 59.90 = 459.89 before the discount.
    for (const char* codigo : {"P1", "P1", "P1", "P2"}) escanear(QString::fromLatin1(codigo));
    ASSERT_EQ(renglones(), (QStringList{"Alimento x3", "Collar x1"}));
    auto d = cobro();
    d->cliente->setEditText(QStringLiteral("Siete y medio"));
    ASSERT_EQ(d->cliente_id(), siete);
    EXPECT_EQ(d->linea_total->text(), QStringLiteral("$425.00"));
    // The saving on screen is the plain 7.5 % of 459.89, 34.49 to the cent. It does not include
    // what the rounding of the total takes off.
    EXPECT_EQ(d->linea_ahorro->text(), QStringLiteral("Descuento cliente (7.5%): -$34.49"));
    d->recibido->setValue(424.99);
    EXPECT_EQ(d->linea_cambio->text(), QStringLiteral("Falta: $0.01"));
    d->recibido->setValue(500);
    EXPECT_EQ(d->linea_cambio->text(), QStringLiteral("Cambio: $75.00"));
    auto silencio = dialogos_qt::silenciar(true);
    d->confirmar();
    ASSERT_TRUE(d->venta_id());
    const VentaConDetalle v = db->obtener_venta(*d->venta_id());
    EXPECT_DOUBLE_EQ(v.venta->real(QStringLiteral("total")), 425.0);
    EXPECT_DOUBLE_EQ(v.venta->real(QStringLiteral("descuento_porcentaje")), 7.5);
    EXPECT_DOUBLE_EQ(v.venta->real(QStringLiteral("cambio")), 75.0);
    // The stored discount is the difference between the full price and what was charged, 459.89 -
    // 425 = 34.89, so it is 0.40 more than the saving on screen. The tolerance is there because
    // such a difference is not exact in a double.
    EXPECT_NEAR(v.venta->real(QStringLiteral("descuento_monto")), 34.89, 1e-9);
    EXPECT_EQ(v.venta->entero_opt(QStringLiteral("cliente_id")), siete);
    double lineas = 0;
    // Line by line: 399.99 less 7.5 % is stored as 369.99 and 59.90 as 55.41, which add up to
    // 425.40. The lines therefore do not add up to the sale's total of 425.
    for (const Fila& f : v.detalle) lineas += f.real(QStringLiteral("subtotal"));
    EXPECT_NEAR(lineas, 425.40, 1e-9);  // each line is stored to the cent; the total is rounded to the peso
}

TEST_F(Cobro, FaltaYCambioEnEfectivoYElTotalConTarjetaOTransferencia) {
    producto(QStringLiteral("P"), QStringLiteral("Noventa"), 90, 10);
    abrir_caja();
    escanear(QStringLiteral("P"));
    auto d = cobro();
    EXPECT_EQ(d->metodo(), QStringLiteral("Efectivo"));
    EXPECT_EQ(entradas(d->metodo_pago), caja_qt::METODOS_PAGO);
    EXPECT_EQ(d->cliente->currentText(), QStringLiteral("Cliente Mostrador"));
    // The four amounts surround the total: nothing paid, one cent short, exact, and ten over. An
    // exact payment counts as change of zero and not as something missing.
    for (const auto& [monto, linea] : QList<QPair<double, QString>>{
             {0, "Falta: $90.00"}, {89.99, "Falta: $0.01"}, {90, "Cambio: $0.00"}, {100, "Cambio: $10.00"}}) {
        d->recibido->setValue(monto);
        EXPECT_EQ(d->linea_cambio->text(), linea);
    }
    for (const QString& metodo : {QStringLiteral("Tarjeta"), QStringLiteral("Transferencia")}) {
        d->metodo_pago->setCurrentText(metodo);
        // The dialog is not on screen here, so isVisible() would be false for its children in any
        // case. isHidden() tells the ones that were hidden on purpose.
        EXPECT_TRUE(d->recibido->isHidden());
        EXPECT_TRUE(d->rotulo_recibido->isHidden());
        EXPECT_TRUE(d->linea_cambio->isHidden());
        // The loop above left 100 in the field. Choosing a method without cash sets it to the
        // total, so a leftover amount cannot be stored as received or produce change.
        EXPECT_DOUBLE_EQ(d->recibido->value(), 90.0);
    }
    auto silencio = dialogos_qt::silenciar(true);
    d->confirmar();
    ASSERT_TRUE(d->venta_id());
    // Transferencia was the last method chosen in the loop, so that is what the question and the
    // stored sale must show.
    EXPECT_EQ(silencio.registro().value(0).mensaje,
              QStringLiteral("Tipo de venta: Sin receta\nTotal a pagar: $90.00\nMétodo de pago: Transferencia"));
    const Fila venta = *db->obtener_venta(*d->venta_id()).venta;
    EXPECT_EQ(venta.texto(QStringLiteral("metodo_pago")), QStringLiteral("Transferencia"));
    EXPECT_DOUBLE_EQ(venta.real(QStringLiteral("recibido")), 90.0);
    EXPECT_DOUBLE_EQ(venta.real(QStringLiteral("cambio")), 0.0);
}

TEST_F(Cobro, DosClientesDelMismoNombreSonDosEntradasConSuIdYSuDescuento) {
    const qint64 juan1 = cliente(QStringLiteral("Juan Pérez"), QStringLiteral("5511111111"), 10);
    const qint64 juan2 = cliente(QStringLiteral("Juan Pérez"), QStringLiteral("5522222222"), 20);
    const qint64 rosa = cliente(QStringLiteral("Rosa"), QStringLiteral("5533333333"));
    const qint64 firu = db->agregar_mascota(juan2, QStringLiteral("Firulais"), QStringLiteral("Perro"));
    db->agregar_mascota(rosa, QStringLiteral("Michi"), QStringLiteral("Gato"));
    producto(QStringLiteral("P"), QStringLiteral("Cien"), 100, 10);
    abrir_caja();
    escanear(QStringLiteral("P"));
    auto d = cobro();
    // Only names that repeat carry the phone number; Rosa is unique and stays bare. These texts
    // are what the cases below type.
    EXPECT_EQ(entradas(d->cliente),
              (QStringList{"Cliente Mostrador", "Juan Pérez  ·  5511111111", "Juan Pérez  ·  5522222222", "Rosa"}));
    // A text typed into the client box, with the client it should resolve to, the total after that
    // client's discount, and the pets then offered.
    struct Caso {
        QString texto;
        std::optional<qint64> id;
        QString total;
        QStringList mascotas;
    };
    // A text must match one entry exactly, apart from spaces around it: "  Rosa " finds her and
    // "rosa" does not. When no client is resolved, the full 100 is charged and the pets of all
    // clients are offered with their owner's name; with a client, only that client's pets, without
    // it.
    const QList<Caso> casos{
        {"Juan Pérez  ·  5511111111", juan1, "$90.00", {""}},
        {"Juan Pérez  ·  5522222222", juan2, "$80.00", {"", "Firulais (Perro)"}},
        // The bare name belongs to two clients: it chooses none.
        {"Juan Pérez", std::nullopt, "$100.00", {"", "Firulais (Perro)  ·  Juan Pérez", "Michi (Gato)  ·  Rosa"}},
        {"  Rosa ", rosa, "$100.00", {"", "Michi (Gato)"}},
        {"rosa", std::nullopt, "$100.00", {"", "Firulais (Perro)  ·  Juan Pérez", "Michi (Gato)  ·  Rosa"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto.toStdString());
        d->cliente->setEditText(c.texto);
        EXPECT_EQ(d->cliente_id(), c.id);
        EXPECT_EQ(d->linea_total->text(), c.total);
        EXPECT_EQ(entradas(d->mascota), c.mascotas);
    }
    // Index 2 is the second Juan, after the counter client and the first Juan, and index 1 of his
    // pets is Firulais, after the empty entry. His 20 % leaves 80 to pay, the amount given below.
    d->cliente->setCurrentIndex(2);
    d->mascota->setCurrentIndex(1);
    auto silencio = dialogos_qt::silenciar(true);
    d->recibido->setValue(80);
    d->confirmar();
    ASSERT_TRUE(d->venta_id());
    const Fila venta = *db->obtener_venta(*d->venta_id()).venta;
    // The phone number serves to tell the entries apart and is not part of the stored name; the id
    // records which Juan it was.
    EXPECT_EQ(venta.texto(QStringLiteral("cliente")), QStringLiteral("Juan Pérez"));
    EXPECT_EQ(venta.entero_opt(QStringLiteral("cliente_id")), juan2);
    EXPECT_EQ(venta.entero_opt(QStringLiteral("mascota_id")), firu);
    EXPECT_DOUBLE_EQ(venta.real(QStringLiteral("descuento_porcentaje")), 20.0);
}

TEST_F(Cobro, VolverAlMostradorSueltaLaMascotaElegida) {
    const qint64 rosa = cliente(QStringLiteral("Rosa"), QStringLiteral("5533333333"));
    db->agregar_mascota(rosa, QStringLiteral("Michi"), QStringLiteral("Gato"));
    producto(QStringLiteral("P"), QStringLiteral("Cien"), 100, 10);
    abrir_caja();
    escanear(QStringLiteral("P"));
    auto d = cobro();
    // No client is chosen yet, so the list holds the pets of all clients and the label names the
    // owner.
    d->mascota->setCurrentIndex(1);
    EXPECT_EQ(d->mascota->currentText(), QStringLiteral("Michi (Gato)  ·  Rosa"));
    // Choosing Rosa rebuilds the list with shorter labels. "Michi (Gato)  ·  Rosa" is no longer
    // among them, so the choice falls back to the empty entry.
    d->cliente->setEditText(QStringLiteral("Rosa"));
    EXPECT_EQ(d->mascota->currentText(), QString());  // the label changed
    d->mascota->setCurrentIndex(1);
    d->cliente->setEditText(QStringLiteral("Cliente Mostrador"));
    EXPECT_EQ(d->mascota->currentText(), QString());
    // The id has to be gone along with the text, or a sale to the counter client would be stored
    // with Rosa's pet.
    EXPECT_EQ(d->mascota_id(), std::nullopt);
}

TEST_F(Cobro, UnaVentaSoloConElTeclado) {
    producto(QStringLiteral("7501234567890"), QStringLiteral("Croquetas"), 90, 5);
    abrir_caja();
    // Every window here waits for its keys, as with a person at the counter.
    fondo.reset();
    escanear(QStringLiteral("7501234567890"));
    // Tab moves on until the button has the focus. The limit of 40 keeps a broken tab order from
    // looping for ever, and the assertion after it reports that case.
    for (int i = 0; i < 40 && QApplication::focusWidget() != caja->boton_finalizar; ++i) tecla(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), caja->boton_finalizar);
    QStringList pasos;
    // The watchers are set up before the key that starts the sale, because that key press does not
    // return until the windows it leads to have closed. Each one acts from inside its window's own
    // event loop and notes its step in pasos.
    AlMostrarse<DialogoFinalizarVenta> pagar([&](DialogoFinalizarVenta* d) {
        activar(d);
        pasos << (d->recibido->hasFocus() ? QStringLiteral("cobro en «Paga con»") : QStringLiteral("cobro sin foco"));
        QCoreApplication::processEvents();  // the focus selects the amount on the next turn
        // These keys replace the amount only because it is selected by now; typed after an
        // existing figure they would give another number. Return in the same field then confirms
        // the payment.
        teclear(QStringLiteral("100"));
        tecla(Qt::Key_Return);
    });
    AlMostrarse<QMessageBox> preguntar([&](QMessageBox* m) {
        activar(m);
        pasos << m->windowTitle();
        // The focus is put on Yes explicitly, so the test does not depend on which button the
        // question offers as its default.
        m->button(QMessageBox::Yes)->setFocus();
        tecla(Qt::Key_Space);
    });
    // A real window opens in the ticket's place, so that the keyboard truly leaves the register
    // and has to come back to the search box afterwards.
    al_ver_ticket = [&] {
        // This watcher lives only around the exec() below. QDialog is also the base of the
        // checkout and of the message box, so a longer life would make it overlap with the windows
        // the other two handle.
        AlMostrarse<QDialog> cerrar([&](QDialog* t) {
            activar(t);
            pasos << QStringLiteral("ticket");
            tecla(Qt::Key_Escape);
        });
        QDialog ticket(caja);
        ticket.exec();
    };
    // One Space on "Finalizar venta" runs the whole chain: checkout, question, sale and ticket.
    // When it returns everything has happened, so the order in pasos can be checked.
    tecla(Qt::Key_Space);
    EXPECT_EQ(pasos, (QStringList{"cobro en «Paga con»", "Confirmar venta", "ticket"}));
    ASSERT_EQ(tickets.size(), 1);
    EXPECT_TRUE(caja->carrito.isEmpty());
    activar(ventana.get());  // back from the ticket
    EXPECT_EQ(QApplication::focusWidget(), caja->busqueda);
    const Fila venta = *db->obtener_venta(tickets[0]).venta;
    EXPECT_DOUBLE_EQ(venta.real(QStringLiteral("total")), 90.0);
    EXPECT_DOUBLE_EQ(venta.real(QStringLiteral("recibido")), 100.0);
    EXPECT_DOUBLE_EQ(venta.real(QStringLiteral("cambio")), 10.0);
}

TEST_F(Cobro, UnaVentaConRecetaLlegaAlLibroYElAvisoTrasVenderVaDespuesDelTicket) {
    const qint64 controlado = producto(QStringLiteral("C1"), QStringLiteral("Tramadol"), 300, 4, true, true);
    const qint64 normal = producto(QStringLiteral("N1"), QStringLiteral("Jeringa"), 10, 10);
    QStringList orden;
    al_ver_ticket = [&] { orden << QStringLiteral("ticket"); };
    ventana.reset();
    // The factory is copied out before quitar() removes its entry, because the wrapper registered
    // below still has to build the real screen with it.
    const FabricaPantalla real = *registro().fabrica_de(QStringLiteral("ventas"));
    registro().quitar(QStringLiteral("ventas"));
    // This has to be in place before abrir_caja() builds the window. The wrapper changes a single
    // callback of the context and still calls the one it replaces, so the window hears about the
    // sale as usual.
    registro().pantalla(QStringLiteral("ventas"), [&, real](const ContextoPantalla& c) {
        ContextoPantalla otro = c;
        otro.on_venta_realizada = [&, previo = c.on_venta_realizada](std::optional<qint64> id) {
            orden << QStringLiteral("tras vender %1").arg(id.value_or(-1));
            previo(id);
        };
        return real(otro);
    });
    abrir_caja();
    escanear(QStringLiteral("C1"));
    escanear(QStringLiteral("C1"));
    escanear(QStringLiteral("N1"));
    AlMostrarse<DialogoDatosReceta> receta([](DialogoDatosReceta* d) {
        // The runs of spaces check two rules at once: the name still counts as three words, and it
        // is stored with the outer spaces trimmed and the inner ones untouched.
        d->doctor->setText(QStringLiteral("  Laura   Gómez  Ruiz "));
        d->folio->setText(QStringLiteral(" F-77 "));
        d->boton_continuar->click();
    });
    AlMostrarse<DialogoFinalizarVenta> pagar([](DialogoFinalizarVenta* d) {
        // The total is 2 × 300 + 10 = 610, so the change is 390 and the question about a large
        // payment does not appear.
        d->recibido->setValue(1000);
        d->boton_confirmar->click();
    });
    // The click goes through the prescription, the checkout and the question before it returns.
    // The two watchers fill in the dialogs and fondo says yes to the question.
    caja->boton_finalizar->click();
    ASSERT_EQ(tickets.size(), 1);
    const qint64 id = tickets[0];
    // The after-sale callback may refresh screens, so it has to come once the ticket has been
    // dealt with, and it must carry the id of that same sale.
    EXPECT_EQ(orden, (QStringList{"ticket", QStringLiteral("tras vender %1").arg(id)}));
    const VentaConDetalle v = db->obtener_venta(id);
    EXPECT_EQ(v.venta->texto(QStringLiteral("tipo_venta")), QStringLiteral("CON_RECETA"));
    EXPECT_EQ(v.venta->texto(QStringLiteral("doctor_nombre")), QStringLiteral("Laura   Gómez  Ruiz"));
    // The licence field was left empty in the dialog and is stored as null, not as an empty text.
    EXPECT_TRUE(v.venta->es_nulo(QStringLiteral("doctor_cedula")));
    EXPECT_EQ(v.detalle.size(), 2);
    EXPECT_EQ(lineas_del_ticket.size(), 2);
    // Both products lose what was sold: 4 - 2 = 2 and 10 - 1 = 9. The book below gets one entry of
    // quantity 2 for the controlled product and nothing for the syringe.
    EXPECT_EQ(db->obtener_producto(controlado)->entero(QStringLiteral("stock")), 2);
    EXPECT_EQ(db->obtener_producto(normal)->entero(QStringLiteral("stock")), 9);
    const Filas libro = db->listar_registro_controlados();
    ASSERT_EQ(libro.size(), 1);
    EXPECT_EQ(libro[0].entero(QStringLiteral("cantidad")), 2);
    EXPECT_EQ(libro[0].texto(QStringLiteral("folio_receta")), QStringLiteral("F-77"));
    EXPECT_TRUE(libro[0].es_nulo(QStringLiteral("paciente_nombre")));
    EXPECT_TRUE(libro[0].es_nulo(QStringLiteral("doctor_cedula")));
    // The shift's cash cut counts the sale.
    EXPECT_DOUBLE_EQ(db->calcular_corte_caja(db->turno_abierto()->entero(QStringLiteral("id"))).ventas_efectivo, 610.0);
}

TEST_F(Cobro, LosDatosDeLaRecetaSeRechazanYCancelarlosDejaElCarrito) {
    producto(QStringLiteral("C1"), QStringLiteral("Tramadol"), 300, 4, true, true);
    abrir_caja();
    escanear(QStringLiteral("C1"));
    // What is typed into the prescription dialog and the single message it should produce.
    struct Caso {
        QString doctor, folio, mensaje;
    };
    // Each case breaks one rule: a name of spaces counts as empty, two words are not a full name,
    // and a folio of spaces counts as missing.
    const QList<Caso> casos{
        {"   ", "F1", "El nombre del doctor es obligatorio."},
        {"Laura Gómez", "F1",
         "Escribe el nombre completo del doctor: nombre y los dos apellidos (mínimo 3 palabras)."},
        {"Laura Gómez Ruiz", "  ", "El folio de receta es obligatorio para medicamentos controlados."},
    };
    QList<Registro> vistos;
    AlMostrarse<DialogoDatosReceta> receta([&](DialogoDatosReceta* d) {
        for (const Caso& c : casos) {
            d->doctor->setText(c.doctor);
            d->folio->setText(c.folio);
            auto silencio = dialogos_qt::silenciar(true);
            d->boton_continuar->click();
            vistos << silencio.registro();
            // A refusal must leave the dialog open so that the data can be corrected; the next
            // case types over the fields of this same dialog.
            EXPECT_TRUE(d->isVisible());
        }
        d->boton_cancelar->click();
    });
    caja->boton_finalizar->click();
    // One record per case, so the messages can be matched by position in the loop below.
    ASSERT_EQ(vistos.size(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(vistos[i], error("Error", casos[i].mensaje));
    EXPECT_EQ(renglones(), QStringList{QStringLiteral("Tramadol x1")});
    EXPECT_TRUE(tickets.isEmpty());
}

TEST_F(Cobro, LasNegativasDelCobroDejanTodoComoEstaba) {
    const qint64 id = producto(QStringLiteral("P"), QStringLiteral("Arena"), 100, 3);
    abrir_caja();
    {
        // Without a shift the cart is not even looked at.
        db->cerrar_turno(db->turno_abierto()->entero(QStringLiteral("id")), 100.0);
        auto silencio = dialogos_qt::silenciar(true);
        caja->boton_finalizar->click();
        // The cart is empty too at this point, so getting the shift error and not the "Carrito
        // vacío" notice shows which check runs first.
        EXPECT_EQ(silencio.registro(), (QList<Registro>{error("Sin turno de caja abierto",
                                                              "No hay un turno de caja abierto. Abre un turno antes de cobrar.")}));
        db->abrir_turno(QStringLiteral("ana"), 0.0);
        caja->boton_finalizar->click();
        EXPECT_EQ(silencio.registro().last(), info("Carrito vacío", "Agrega al menos un producto antes de vender."));
    }
    escanear(QStringLiteral("P"));
    escanear(QStringLiteral("P"));
    QList<Registro> vistos;
    bool seguia_abierto = false;
    AlMostrarse<DialogoFinalizarVenta> pagar([&](DialogoFinalizarVenta* d) {
        // This silence sits inside the lambda and takes over from fondo, so that the notices shown
        // while the checkout is open can be collected.
        auto silencio = dialogos_qt::silenciar(true);
        // 150 is less than the 200 due, so the payment is refused before any question is asked;
        // that is why the log has three records and not four.
        d->recibido->setValue(150);
        d->boton_confirmar->click();  // below the total
        // Meanwhile the phone sold two of the three.
        auto otra = otra_conexion();
        // Selling through a second connection changes the stored stock from 3 to 1 without the
        // open checkout or the cart knowing about it.
        otra->registrar_venta({Renglon{.producto_id = id, .nombre = QStringLiteral("Arena"), .cantidad = 2,
                                       .precio_unitario = 100}},
                              QStringLiteral("Efectivo"), QStringLiteral("Cliente Mostrador"), 200.0);
        d->recibido->setValue(200);
        d->boton_confirmar->click();
        // The stock is checked again when the sale is recorded. A failure there keeps the checkout
        // open with no sale id, so the cashier can react without losing what was entered.
        seguia_abierto = d->isVisible() && !d->venta_id();
        // The log is copied out before the lambda ends, because the silence that holds it ends
        // there too.
        vistos = silencio.registro();
        d->boton_cancelar->click();
    });
    caja->boton_finalizar->click();
    EXPECT_TRUE(seguia_abierto);
    ASSERT_EQ(vistos.size(), 3);
    EXPECT_EQ(vistos[0], error("Error", "El monto recibido es menor al total."));
    EXPECT_EQ(vistos[1].tipo, QStringLiteral("question"));
    EXPECT_EQ(vistos[2], error("No se pudo cobrar", "Stock insuficiente para 'Arena'. Disponible: 1, solicitado: 2"));
    EXPECT_EQ(renglones(), QStringList{QStringLiteral("Arena x2")});
    EXPECT_TRUE(tickets.isEmpty());
    // The failed attempt left no sale behind, not even a partial one.
    EXPECT_EQ(db->historial_ventas().size(), 1);  // only the phone's
}

TEST_F(Caja, LaLineaDeSucursalJuntaLoQueEsteLleno) {
    abrir_caja();
    // The four settings as stored, and the line the register should build from them.
    struct Caso {
        QString sucursal, direccion, localidad, telefono, linea;
    };
    // Empty settings leave no separator behind, and spaces around a value are trimmed. Address and
    // town are joined by a comma into one part, the other parts by a dot, and the words "Sucursal"
    // and "Tel:" appear only with a value after them.
    const QList<Caso> casos{
        {"", "", "", "", ""},
        {"", "", " Toluca ", "7221234567", "Toluca  ·  Tel: 7221234567"},
        {"Centro", "Av. Juárez 10", "Toluca", "", "Sucursal Centro  ·  Av. Juárez 10, Toluca"},
        {"Norte", "Calle 5", "", "5512345678", "Sucursal Norte  ·  Calle 5  ·  Tel: 5512345678"},
    };
    for (const Caso& c : casos) {
        db->set_config(QStringLiteral("sucursal_farmacia"), c.sucursal);
        db->set_config(QStringLiteral("direccion_farmacia"), c.direccion);
        db->set_config(QStringLiteral("localidad_farmacia"), c.localidad);
        db->set_config(QStringLiteral("telefono_farmacia"), c.telefono);
        // The settings are written behind the open screen's back, so the line changes only once
        // refrescar() reads them again.
        caja->refrescar();
        EXPECT_EQ(caja->sucursal->text(), c.linea);
    }
    EXPECT_EQ(caja->etiqueta_reloj->text(), QStringLiteral("04/03/2024  09:00:00"));
}

// ---- pictures to look at (VET_CAPTURAS=<folder>) ----

TEST_F(Cobro, Capturas) {
    if (capturas::carpeta().isEmpty()) GTEST_SKIP() << "VET_CAPTURAS names no folder";
    db->set_config(QStringLiteral("nombre_farmacia"), QStringLiteral("Veterinaria San Roque"));
    db->set_config(QStringLiteral("sucursal_farmacia"), QStringLiteral("Centro"));
    db->set_config(QStringLiteral("localidad_farmacia"), QStringLiteral("Toluca"));
    db->set_config(QStringLiteral("telefono_farmacia"), QStringLiteral("7221234567"));
    producto(QStringLiteral("7501000000001"), QStringLiteral("Croquetas adulto 4 kg"), 389.5, 12, true, false,
             QStringLiteral("Alimento"));
    producto(QStringLiteral("7501000000002"), QStringLiteral("Shampoo antipulgas 500 ml"), 145, 3, true, false,
             QStringLiteral("Higiene"));
    producto(QStringLiteral("7501000000003"), QStringLiteral("Shampoo avena 250 ml"), 98, 0, false);
    producto(QStringLiteral("7501000000004"), QStringLiteral("Tramadol 50 mg caja 10"), 210, 6, true, true,
             QStringLiteral("Medicamento"));
    db->agregar_doctor(QStringLiteral("Laura Gómez Ruiz"), QStringLiteral("Medicina interna"), QStringLiteral("5512345678"),
                       QStringLiteral("1234567"));
    db->agregar_doctor(QStringLiteral("Mario Díaz Paz"), QString(), QStringLiteral("5512345679"), QStringLiteral("7654321"));
    db->agregar_servicio(QStringLiteral("Baño y secado"), 250.0);
    db->agregar_servicio(QStringLiteral("Corte de uñas"), 80.0);
    const qint64 rosa = cliente(QStringLiteral("Rosa Martínez"), QStringLiteral("5533333333"), 10);
    db->agregar_mascota(rosa, QStringLiteral("Michi"), QStringLiteral("Gato"));
    // The whole scene is built once for each theme, and the suffix keeps the second set of
    // pictures from overwriting the first. The database is shared, so products and clients are
    // added just once, above.
    for (const bool oscuro : {false, true}) {
        const QString tema = oscuro ? QStringLiteral("_oscuro") : QStringLiteral("_claro");
        ventana = std::make_unique<VentanaPrincipal>(*db, admin, oscuro);
        ventana->resize(1366, 768);
        ventana->show();
        activar(ventana.get());
        caja = qobject_cast<TabVentas*>(ventana->pantalla(QStringLiteral("ventas")));
        caja->enfocar_busqueda();
        for (const char* c : {"7501000000001", "7501000000001", "7501000000002", "7501000000004"})
            escanear(QString::fromLatin1(c));
        Renglon consulta;
        consulta.nombre = QStringLiteral("Consulta médica - Dr. Laura Gómez Ruiz");
        consulta.precio_unitario = 350;
        caja->agregar_renglon(consulta);
        // The sale is held and at once resumed into the empty cart, so the picture shows the same
        // lines after a round trip through the held sales.
        caja->_poner_en_espera();
        caja->_ver_en_espera();
        caja->busqueda->setText(QStringLiteral("sham"));
        caja->buscar();
        // The event loop gets a moment to lay out and paint the window before it is grabbed.
        QTest::qWait(50);
        ASSERT_TRUE(ventana->grab().save(QDir(capturas::carpeta()).filePath(QStringLiteral("caja%1.png").arg(tema))));
        {
            // The pickers are built here directly and only pictured; nothing is chosen in them, so
            // the cart stays as it is for the checkout below.
            DialogoElegirDoctor doctor(caja, *db, 350);
            capturas::guardar(ventana.get(), &doctor, QStringLiteral("elegir_doctor%1").arg(tema));
            DialogoElegirServicio servicio(caja, *db);
            capturas::guardar(ventana.get(), &servicio, QStringLiteral("elegir_servicio%1").arg(tema));
            DialogoDatosReceta receta(caja);
            receta.doctor->setText(QStringLiteral("Laura Gómez Ruiz"));
            receta.folio->setText(QStringLiteral("RX-2024-0087"));
            capturas::guardar(ventana.get(), &receta, QStringLiteral("receta%1").arg(tema));
            // The type is given outright as a sale with prescription, which the controlled product
            // in this cart calls for. The local variable hides the fixture's cobro() within this
            // block.
            DialogoFinalizarVenta cobro(caja, *db, caja->carrito, [] { return QStringLiteral("ana"); },
                                        QStringLiteral("CON_RECETA"));
            cobro.cliente->setEditText(QStringLiteral("Rosa Martínez"));
            cobro.recibido->setValue(1500);
            capturas::guardar(ventana.get(), &cobro, QStringLiteral("cobro%1").arg(tema));
        }  // the dialogs go before the window that parents them
        // An explicit reset before the next round: assigning a new window straight away would
        // build it while the old one still exists.
        ventana.reset();
    }
}

}  // namespace

// A product marked controlled while it sits in the cart is sold with its prescription: "Finalizar
// venta" reads the flags again, and the book gets the folio and the doctor.
TEST_F(Cobro, UnProductoMarcadoControladoEnElCarritoPideReceta) {
    // Created without the controlled mark, so the line enters the cart as an ordinary product.
    const qint64 id = producto(QStringLiteral("K1"), QStringLiteral("Ketamina"), 300, 4);
    abrir_caja();
    escanear(QStringLiteral("K1"));
    ASSERT_EQ(renglones(), QStringList{QStringLiteral("Ketamina x1")});
    // Marked from another connection, as the catalogue or the phone would.
    auto otra = otra_conexion();
    // The row changes in the database only; the line already in the cart was made before this and
    // knows nothing of it.
    conexion_de(*otra).ejecutar(QStringLiteral("UPDATE productos SET es_controlado = 1 WHERE id = ?"), {id});
    // Without the commit the register's own connection would not see the new mark, and the sale
    // would go through as an ordinary one.
    conexion_de(*otra).commit();
    bool pidio_receta = false;
    AlMostrarse<DialogoDatosReceta> receta([&](DialogoDatosReceta* d) {
        // If the prescription dialog never opened, the lambda would not run and the sale could
        // still finish, so the flag records that it was asked for.
        pidio_receta = true;
        d->doctor->setText(QStringLiteral("Laura Gómez Ruiz"));
        d->folio->setText(QStringLiteral("F-9"));
        d->boton_continuar->click();
    });
    AlMostrarse<DialogoFinalizarVenta> pagar([](DialogoFinalizarVenta* d) {
        d->recibido->setValue(300);
        d->boton_confirmar->click();
    });
    // The mark has to be read again at this click, before the type of sale is decided, for the
    // prescription dialog to come ahead of the checkout.
    caja->boton_finalizar->click();
    EXPECT_TRUE(pidio_receta);
    ASSERT_EQ(tickets.size(), 1);
    EXPECT_EQ(db->obtener_venta(tickets[0]).venta->texto(QStringLiteral("tipo_venta")), QStringLiteral("CON_RECETA"));
    // The sale type alone is not enough: the entry in the book is what carries the folio and the
    // doctor for a product that was ordinary when it was scanned.
    const Filas libro = db->listar_registro_controlados();
    ASSERT_EQ(libro.size(), 1);
    EXPECT_EQ(libro[0].texto(QStringLiteral("folio_receta")), QStringLiteral("F-9"));
    EXPECT_EQ(libro[0].texto(QStringLiteral("doctor_nombre")), QStringLiteral("Laura Gómez Ruiz"));
}
