// The ticket settings dialog, the ticket window and the printers dialog on a real store, with
// stand-in lp/lpstat for the printing outcomes and a private CUPS for the real thing.
#include "comun/bd_temporal.h"
#include "comun/comandos_falsos.h"
#include "comun/cups_privado.h"
#include "documents/venta_de_prueba.h"
#include "qt_ui/ayuda_capturas.h"
#include "qt_ui/ayuda_dialogos.h"

#include "documents/impresora.h"
#include "documents/ticket.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/pantallas_qt.h"
#include "qt_ui/documentos/ticket_qt.h"
#include "store/database.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <nlohmann/json.hpp>

using json = nlohmann::json;

namespace {

// Runs the event loop until `listo` holds (a queued answer arrived) or a generous limit passes.
template <typename F>
bool esperar(F listo, int limite_ms = 60000) {
    QElapsedTimer reloj;
    reloj.start();
    while (!listo() && reloj.elapsed() < limite_ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asking once more after the loop is what tells success from a timeout: false means the limit
    // passed with the condition still unmet. The condition runs many times, so it must have no
    // side effects.
    return listo();
}

// The row counts positions in the table's own model, so after a sort it means the row as
// displayed, not the order in which it was added. ClearAndSelect replaces whatever was selected
// before.
void elegir_fila(QTableView* tabla, int fila) {
    tabla->selectionModel()->select(tabla->model()->index(fila, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Parsing an empty string throws, so this is only for use once something has been stored.
// Comparing the parsed objects makes the order of the keys irrelevant.
json guardado(Database& db) { return json::parse(db.get_config("ticket_config").toStdString()); }

}  // namespace

// Sizes go to the nearest one offered and a tie goes down: 21 lies between 20 and 22 and shows 20.
// Values outside the range stop at its ends, so -5 gives 20 and 100 gives 30.
TEST(TicketQtPiezas, ValoresGuardadosSeMuestranComoElOfrecidoMasCercano) {
    struct Tamano {
        qint64 guardado;
        int mostrado;
    };
    for (const Tamano& c : {Tamano{21, 20}, {23, 22}, {25, 24}, {19, 20}, {100, 30}, {-5, 20}})
        EXPECT_EQ(ticket_qt::tamano_ofrecido(c.guardado), c.mostrado) << c.guardado;
    // Indices 0, 1 and 2 stand for widths of 384, 576 and 850 pixels. 713 is 137 away from both
    // 576 and 850, so it stays at index 1, while 714 is nearer to 850 and moves to index 2.
    struct Papel {
        qint64 guardado;
        int indice;
    };
    // 480 is as near to 384 as to 576: the narrower wins.
    for (const Papel& c : {Papel{480, 0}, {481, 1}, {700, 1}, {713, 1}, {714, 2}, {5000, 2}, {0, 0}})
        EXPECT_EQ(ticket_qt::indice_papel(c.guardado), c.indice) << c.guardado;
    // Unlike the sizes, a scale that is not offered does not go to the nearest one: 200 falls back
    // to the first entry although 125 is closer to it. An unknown font family falls back to the
    // first entry in the same way.
    EXPECT_EQ(ticket_qt::indice_escala(200), 0);
    EXPECT_EQ(ticket_qt::indice_escala(125), 4);
    EXPECT_EQ(ticket_qt::indice_familia("Papyrus"), 0);
    EXPECT_EQ(ticket_qt::indice_familia("Tahoma"), 6);
}

TEST(TicketQtPiezas, AjusteAlAnchoYAnchoUtil) {
    QImage img(200, 100, QImage::Format_RGB888);
    img.fill(Qt::white);
    const QPixmap p = ticket_qt::pixmap_de(img);
    EXPECT_EQ(p.size(), QSize(200, 100));
    img.fill(Qt::black);  // the pixmap holds its own pixels
    EXPECT_EQ(p.toImage().pixelColor(10, 10), QColor(Qt::white));
    // An equal cache key means the very same pixmap came back, with no rescaling when the width
    // already fits.
    EXPECT_EQ(ticket_qt::ajustar_al_ancho(p, 200).cacheKey(), p.cacheKey());
    EXPECT_EQ(ticket_qt::ajustar_al_ancho(p, 400).size(), QSize(400, 200));  // enlarged too
    EXPECT_EQ(ticket_qt::ajustar_al_ancho(p, 50).size(), QSize(50, 25));
    // A null pixmap stays null, so callers need not check for a missing image before scaling.
    EXPECT_TRUE(ticket_qt::ajustar_al_ancho(QPixmap(), 50).isNull());

    QScrollArea area;
    area.resize(430, 520);
    // Room for the vertical scroll bar is taken off through its size hint, whether or not the bar
    // is showing, along with both frame edges and two spare pixels.
    const int esperado = 430 - area.verticalScrollBar()->sizeHint().width() - 2 * area.frameWidth() - 2;
    EXPECT_EQ(ticket_qt::ancho_util(&area), esperado);
    // After the same subtractions a 20 pixel area would leave next to nothing or less, so the
    // result is held at a minimum of 50.
    area.resize(20, 100);
    EXPECT_EQ(ticket_qt::ancho_util(&area), 50);
}

using ConfigTicket = BdTemporal;

// Saving writes back what the dialog shows, not what was read. Opening it and pressing save is
// therefore enough to replace every stored value that is not on offer.
TEST_F(ConfigTicket, AbrirYGuardarSinCambiosNormalizaLoGuardado) {
    db->set_config("ticket_config",
                   R"({"fuente_familia": "Papyrus", "fuente_tamano": 21, "ancho_papel_px": 480, "escala_contenido": 200,
                       "negrita": true, "mostrar_logo": false, "otra_cosa": 1,
                       "campos_extra": [{"etiqueta": "RFC", "valor": "ABC"}, {"etiqueta": "Tel", "valor": ""},
                                        {"texto": "Calle 1", "posicion": "arriba"}]})");
    DialogoConfigTicket d(nullptr, *db);
    EXPECT_EQ(d.familia->currentText(), "Courier New");
    EXPECT_EQ(d.tamano->currentText(), "20");
    EXPECT_EQ(d.papel->currentText(), "58mm (térmico angosto)");
    EXPECT_EQ(d.escala->currentText(), "75%");
    EXPECT_TRUE(d.negrita->isChecked());
    EXPECT_FALSE(d.logo->isChecked());
    // Three extra lines are stored but only two are listed: the one with the label "Tel" has an
    // empty value and is dropped on loading.
    EXPECT_EQ(d.tabla_campos->model()->rowCount(), 2);
    EXPECT_EQ(d.tabla_campos->model()->index(1, 1).data().toString(), "Debajo de «Atendido por»");
    EXPECT_FALSE(d.imagen_previa().isNull());
    // The preview is drawn with the adjusted paper, 384 pixels, and not with the stored 480.
    EXPECT_EQ(d.imagen_previa().width(), 384);

    d.boton_guardar->click();
    EXPECT_TRUE(d.guardado());
    // The whole object is compared, so a surplus key would fail the test: "otra_cosa" must be
    // gone. The old label and value pair comes back as the single text "RFC: ABC", placed at the
    // end because it had no position of its own.
    EXPECT_EQ(guardado(*db), json::parse(R"({"fuente_familia": "Courier New", "fuente_tamano": 20, "mostrar_logo": false,
        "negrita": true, "ancho_papel_px": 384, "escala_contenido": 75,
        "campos_extra": [{"texto": "RFC: ABC", "posicion": "final"}, {"texto": "Calle 1", "posicion": "arriba"}]})"));
}

TEST_F(ConfigTicket, LaVistaPreviaSigueCadaCambioYNadaSeGuardaAntesDeGuardar) {
    DialogoConfigTicket d(nullptr, *db, QString("Clínica Luna"));
    QImage antes = d.imagen_previa();
    ASSERT_FALSE(antes.isNull());
    EXPECT_EQ(antes.width(), 576);  // the stored default paper
    // Each call compares the preview with the one from the call before and then keeps the new one.
    // A change therefore has to alter the image by itself, and the calls must follow each step
    // directly.
    auto cambia = [&](const char* que) {
        const QImage ahora = d.imagen_previa();
        EXPECT_FALSE(ahora.isNull()) << que;
        EXPECT_NE(ahora, antes) << que;
        antes = ahora;
    };
    d.tamano->setCurrentIndex(5);
    cambia("tamaño");
    d.familia->setCurrentText("Arial");
    cambia("familia");
    d.papel->setCurrentIndex(2);
    EXPECT_EQ(d.imagen_previa().width(), 850);
    cambia("papel");
    d.escala->setCurrentIndex(0);
    cambia("escala");
    d.negrita->setChecked(true);
    cambia("negrita");

    const int alto = d.imagen_previa().height();
    // Text made only of spaces counts as empty, so no line is added.
    d.texto_campo->setText("   ");
    d.boton_agregar->click();
    EXPECT_TRUE(d.campos().isEmpty());
    d.texto_campo->setText("  Síguenos en Facebook ");
    d.boton_agregar->click();  // preselected: at the end of the ticket
    d.texto_campo->setText("RFC ABC123456T1A");
    d.posicion_campo->setCurrentIndex(0);
    QTest::keyClick(d.texto_campo, Qt::Key_Return);  // Enter adds too
    // The texts are stored trimmed, and the list keeps the order in which they were added,
    // whatever their position on the ticket.
    EXPECT_EQ(d.campos(), (QList<ticket::CampoExtra>{{"Síguenos en Facebook", "final"}, {"RFC ABC123456T1A", "arriba"}}));
    EXPECT_TRUE(d.texto_campo->text().isEmpty());
    EXPECT_GT(d.imagen_previa().height(), alto);
    cambia("líneas");

    // Sorted by text the RFC comes first; removing the first row of the table removes that line.
    d.tabla_campos->sortByColumn(0, Qt::AscendingOrder);
    // The RFC line was added second but now sits in the first row. Using the row number directly
    // as an index into the list would remove the Facebook line instead.
    elegir_fila(d.tabla_campos, 0);
    d.boton_quitar->click();
    EXPECT_EQ(d.campos(), (QList<ticket::CampoExtra>{{"Síguenos en Facebook", "final"}}));
    cambia("quitar");
    // With nothing selected, the remove button leaves the list as it is.
    d.tabla_campos->clearSelection();
    d.boton_quitar->click();
    EXPECT_EQ(d.campos().size(), 1);

    // All the edits so far live only in the dialog: the store has no ticket settings yet, not even
    // the defaults that the preview was drawn with.
    EXPECT_TRUE(db->get_config("ticket_config").isEmpty());
    d.boton_cancelar->click();
    EXPECT_FALSE(d.guardado());
    EXPECT_TRUE(db->get_config("ticket_config").isEmpty());
}

TEST_F(ConfigTicket, ElAbridorDelMenuAbreElDialogo) {
    pantallas_qt::Registro r;
    ticket_qt::registrar(r);
    EXPECT_EQ(r.abridores(), (QStringList{"ticket", "impresoras"}));
    {
        // The handler has to be in place before the opener is called, because the opener returns
        // only after the dialog has been answered. The braces end this handler before the next
        // one, which clicks a different button, is set up.
        AlMostrarse<DialogoConfigTicket> cancelar([](DialogoConfigTicket* d) { d->boton_cancelar->click(); });
        EXPECT_FALSE((*r.abridor_de("ticket"))({.ventana = nullptr, .db = *db}));
    }
    EXPECT_TRUE(db->get_config("ticket_config").isEmpty());
    {
        AlMostrarse<DialogoConfigTicket> guardar([](DialogoConfigTicket* d) { d->boton_guardar->click(); });
        // The opener's result tells whether something was saved: true here, false after
        // cancelling. Saving an untouched dialog still writes the settings.
        EXPECT_TRUE((*r.abridor_de("ticket"))({.ventana = nullptr, .db = *db}));
    }
    EXPECT_FALSE(db->get_config("ticket_config").isEmpty());
    AlMostrarse<DialogoImpresoras> cerrar([](DialogoImpresoras* d) { d->boton_cerrar->click(); });
    EXPECT_FALSE((*r.abridor_de("impresoras"))({.ventana = nullptr, .db = *db}));
}

class VentanaTicket : public ComandosFalsos {
protected:
    void SetUp() override {
        ComandosFalsos::SetUp();
        db = std::make_unique<Database>(ruta("veterinaria.db"));
        // A fake lp that keeps its arguments, one per line.
        script("lp", QStringLiteral("printf '%s\\n' \"$@\" > '%1'").arg(ruta("args")));
    }
    void TearDown() override {
        // The store is closed before the base class tears down, as its file lies at a path that
        // the base class provides.
        db.reset();
        ComandosFalsos::TearDown();
    }
    // Gives an empty list when lp has not run, since the file is then missing. Skipping empty
    // parts drops the piece after the final line break, but would also hide an empty argument.
    QStringList argumentos_de_lp() {
        QFile f(ruta("args"));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    std::unique_ptr<Database> db;
};

TEST_F(VentanaTicket, ImprimeEnLaPrimeraMarcadaOEnLaDelSistema) {
    db->agregar_impresora("Caja", "cola_caja");
    // Neither printer is marked as default when registered this way, which is what the first case
    // depends on. The id is kept so that the second case can mark this one.
    const qint64 oficina = db->agregar_impresora("Oficina", "cola_oficina");
    struct Caso {
        bool marcar;
        QStringList antes_del_archivo;
    };
    // Without a mark no "-d" is passed and lp picks the system's default queue. With the mark, the
    // queue's system name is passed, not the alias "Oficina".
    for (const Caso& c : {Caso{false, {}}, Caso{true, {"-d", "cola_oficina"}}}) {
        if (c.marcar) db->establecer_impresora_predeterminada(oficina);
        // Arguments left by the previous case would otherwise pass for those of this one if lp
        // were not run.
        QFile::remove(ruta("args"));
        DialogoTicket d(nullptr, *db, prueba::venta({{"id", 42}}), prueba::lineas_de_muestra());
        // The sale number is padded with zeros to six digits.
        EXPECT_EQ(d.windowTitle(), "Ticket #000042");
        ASSERT_FALSE(d.imagen().isNull());
        auto silencio = dialogos_qt::silenciar();
        d.boton_imprimir->click();
        // The answer comes back queued: until then the button waits and the window says why.
        EXPECT_FALSE(d.boton_imprimir->isEnabled());
        EXPECT_EQ(d.estado(), "Imprimiendo…");
        ASSERT_TRUE(esperar([&] { return d.boton_imprimir->isEnabled(); }));
        EXPECT_EQ(d.estado(), "");
        ASSERT_EQ(silencio.registro().size(), 1);
        EXPECT_EQ(silencio.registro()[0].titulo, "Enviado");
        EXPECT_EQ(silencio.registro()[0].mensaje, "El ticket se mandó a la impresora.");
        QStringList args = argumentos_de_lp();
        ASSERT_FALSE(args.isEmpty());
        // The last argument is the file to print. Its path is not fixed, so only the options
        // before it are compared.
        args.removeLast();
        // The stored 80 mm paper: the page asked for is the ticket's own, as long as the ticket.
        ASSERT_EQ(d.imagen().width(), 576);
        // The 576 pixels of width stand for 80 mm, and the height is converted at the same ratio:
        // an image 1440 pixels high would give 80 × 1440 / 576 = 200.0 mm, that is
        // "media=Custom.80.0x200.0mm".
        const QString pagina = QString("media=Custom.80.0x%1mm").arg(80.0 * d.imagen().height() / 576, 0, 'f', 1);
        const QStringList esperados = c.antes_del_archivo + QStringList{"-o", pagina, "-o", "fit-to-page"};
        EXPECT_EQ(args, esperados);
    }
}

TEST_F(VentanaTicket, UnFalloDeImpresionDaElMotivoYLaPista) {
    // Takes the place of the working lp from SetUp. What it writes to standard error must reach
    // the user word for word, with the hint added after a blank line.
    script("lp", "echo 'lp: The printer or class does not exist.' >&2; exit 1");
    DialogoTicket d(nullptr, *db, prueba::venta(), prueba::lineas_de_muestra());
    auto silencio = dialogos_qt::silenciar();
    for (int vez = 0; vez < 2; ++vez) {  // the window stays usable: a second try runs again
        d.boton_imprimir->click();
        ASSERT_TRUE(esperar([&] { return d.boton_imprimir->isEnabled(); }));
    }
    ASSERT_EQ(silencio.registro().size(), 2);
    EXPECT_EQ(silencio.registro()[1].tipo, silencio.registro()[0].tipo);
    EXPECT_EQ(silencio.registro()[0].titulo, "No se pudo imprimir");
    EXPECT_EQ(silencio.registro()[0].mensaje, "lp: The printer or class does not exist.\n\n"
                                               "Revisa la impresora en Configuración → Implementación → Impresoras.");
}

TEST_F(VentanaTicket, AjustesDanadosSeMuestranEnLugarDelTicketYNoSeImprime) {
    // The width is valid JSON but not a number, so the error appears when the ticket is generated.
    // The window still opens, with the reason where the preview would be.
    db->set_config("ticket_config", R"({"ancho_papel_px": "abc"})");
    DialogoTicket d(nullptr, *db, prueba::venta(), prueba::lineas_de_muestra());
    EXPECT_TRUE(d.imagen().isNull());
    EXPECT_EQ(d.texto_previa(), "No se pudo generar el ticket:\nEl ancho de papel del ticket no es válido: «abc».");
    auto silencio = dialogos_qt::silenciar();
    d.boton_imprimir->click();
    // Delivers whatever the click may have queued before checking that no message appeared and lp
    // was not run.
    QCoreApplication::processEvents();
    EXPECT_TRUE(silencio.registro().isEmpty());
    EXPECT_FALSE(QFile::exists(ruta("args")));
}

// Adds nothing to the fixture; it only gives the printer tests a suite name of their own, over the
// same store and fake commands.
class Impresoras : public VentanaTicket {};

TEST_F(Impresoras, DeteccionesSucesivasRegistranSinRepetirNiMoverLaMarca) {
    DialogoImpresoras d(nullptr, *db);
    // Runs one whole detection against an lpstat that gives the output passed in, and returns the
    // message box it ended with. The button stays disabled until the queued answer arrives, so
    // successive calls never overlap.
    auto detectar = [&](const QString& salida_lpstat) {
        script("lpstat", salida_lpstat);
        auto silencio = dialogos_qt::silenciar();
        d.boton_detectar->click();
        EXPECT_FALSE(d.boton_detectar->isEnabled());
        EXPECT_EQ(d.estado(), "Buscando impresoras…");
        EXPECT_TRUE(esperar([&] { return d.boton_detectar->isEnabled(); }));
        EXPECT_EQ(silencio.registro().size(), 1);
        // value(0) returns an empty record when no box appeared, so a failed check does not turn
        // into an out-of-range access.
        return silencio.registro().value(0);
    };
    // Writes each printer as alias=system name, with an asterisk on the default, so that one
    // comparison covers names, order and mark.
    auto marcas = [&] {
        QStringList filas;
        for (const Fila& f : db->listar_impresoras())
            filas << f.texto("alias") + "=" + f.texto("nombre_sistema") + (f.flag("predeterminada") ? "*" : "");
        return filas;
    };

    // A failing listing first: its reason is shown and nothing is registered.
    QFile::remove(QDir(bin).filePath("lpstat"));
    {
        auto silencio = dialogos_qt::silenciar();
        d.boton_detectar->click();
        ASSERT_TRUE(esperar([&] { return d.boton_detectar->isEnabled(); }));
        ASSERT_EQ(silencio.registro().size(), 1);
        EXPECT_EQ(silencio.registro()[0].titulo, "No se pueden detectar");
        EXPECT_EQ(silencio.registro()[0].mensaje,
                  "No se pudo consultar el sistema de impresión (no se encontró el comando «lpstat»).");
    }
    // A command that succeeds but lists nothing is not an error: it has its own title, different
    // from that of a failed query.
    EXPECT_EQ(detectar("exit 0").titulo, "Sin impresoras");

    // Zeta is deliberately printed before Alfa: the mark follows the order of lpstat, while the
    // stored list comes back sorted by alias.
    auto r = detectar("echo 'printer Zeta is idle.'; echo 'printer Alfa is idle.'");
    EXPECT_EQ(r.titulo, "Detección terminada");
    EXPECT_EQ(r.mensaje, "Se agregaron 2 impresora(s) nueva(s).");
    EXPECT_EQ(marcas(), (QStringList{"Alfa=Alfa", "Zeta=Zeta*"}));  // the first listed is the default
    EXPECT_EQ(d.tabla->model()->rowCount(), 2);

    // Registered by hand under another alias: the same system name is not added again.
    db->agregar_impresora("Mostrador", "Beta");
    // Zeta is already registered and Beta is known under the alias "Mostrador", so only Gama
    // counts as new. The mark stays on Zeta.
    r = detectar("echo 'printer Zeta is idle.'; echo 'printer Beta is idle.'; echo 'printer Gama is idle.'");
    EXPECT_EQ(r.mensaje, "Se agregaron 1 impresora(s) nueva(s).");
    EXPECT_EQ(marcas(), (QStringList{"Alfa=Alfa", "Gama=Gama", "Mostrador=Beta", "Zeta=Zeta*"}));
    EXPECT_EQ(detectar("echo 'printer Gama is idle.'").mensaje, "No había ninguna impresora nueva que agregar.");
}

TEST_F(Impresoras, MarcarYEliminarLaSeleccionada) {
    db->agregar_impresora("Alfa", "a", true);
    db->agregar_impresora("Beta", "b");
    DialogoImpresoras d(nullptr, *db);
    EXPECT_EQ(d.tabla->model()->index(0, 2).data().toString(), "Sí");
    EXPECT_EQ(d.tabla->model()->index(1, 2).data().toString(), "");
    {
        // Both buttons need a selected row. Without one, each shows the same notice and changes
        // nothing.
        auto silencio = dialogos_qt::silenciar();
        d.boton_predeterminada->click();
        d.boton_eliminar->click();
        ASSERT_EQ(silencio.registro().size(), 2);
        for (const auto& caja : silencio.registro()) {
            EXPECT_EQ(caja.titulo, "Aviso");
            EXPECT_EQ(caja.mensaje, "Selecciona una impresora primero.");
        }
    }
    elegir_fila(d.tabla, 1);
    d.boton_predeterminada->click();
    EXPECT_EQ(ticket_qt::impresora_del_ticket(*db), "b");
    EXPECT_EQ(d.tabla->model()->index(1, 2).data().toString(), "Sí");

    // The row is selected again before each action, so the test does not depend on the selection
    // surviving the previous one.
    elegir_fila(d.tabla, 1);
    CajaVista caja;
    {
        // The confirmation waits for an answer inside the click, so the reply must be prepared
        // beforehand. It also copies the box's texts into caja for the checks below.
        AlMostrarse<QMessageBox> no(responder(QMessageBox::No, &caja));
        d.boton_eliminar->click();
    }
    EXPECT_EQ(caja.titulo, "Confirmar");
    EXPECT_EQ(caja.texto, "¿Eliminar la impresora 'Beta'?");
    EXPECT_EQ(db->listar_impresoras().size(), 2);
    elegir_fila(d.tabla, 1);
    {
        AlMostrarse<QMessageBox> si(responder(QMessageBox::Yes));
        d.boton_eliminar->click();
    }
    EXPECT_EQ(db->listar_impresoras().size(), 1);
    EXPECT_EQ(ticket_qt::impresora_del_ticket(*db), std::nullopt);  // no other printer takes the mark
}

// A plain TEST without the fixture, because the fake lp that the fixture installs would keep the
// ticket from reaching the real queue.
TEST(ImpresionReal, DetectarMarcaLaColaYElTicketSaleEnElPdf) {
    CupsPrivado cups;
    ASSERT_TRUE(cups.iniciar()) << cups.error().toStdString();
    ASSERT_TRUE(cups.agregar_cola_pdf("PDF_Prueba")) << cups.error().toStdString();
    // Declared before the store so that it is destroyed after it: the database closes before its
    // folder is deleted.
    QTemporaryDir carpeta;
    Database db(carpeta.filePath("veterinaria.db"));
    {
        DialogoImpresoras d(nullptr, db);
        auto silencio = dialogos_qt::silenciar();
        d.boton_detectar->click();
        ASSERT_TRUE(esperar([&] { return d.boton_detectar->isEnabled(); }));
        ASSERT_EQ(silencio.registro().size(), 1);
        EXPECT_EQ(silencio.registro()[0].titulo, "Detección terminada") << silencio.registro()[0].mensaje.toStdString();
    }
    // The ticket window below is never told which printer to use; it relies on the mark that
    // detection has just set.
    EXPECT_EQ(ticket_qt::impresora_del_ticket(db), "PDF_Prueba");

    // Must be taken before the click: the ticket's PDF is recognised as the one that was not in
    // this list.
    const auto antes = CupsPrivado::pdfs_actuales();
    DialogoTicket d(nullptr, db, prueba::venta(), prueba::lineas_de_muestra());
    auto silencio = dialogos_qt::silenciar();
    d.boton_imprimir->click();
    ASSERT_TRUE(esperar([&] { return d.boton_imprimir->isEnabled(); }));
    ASSERT_EQ(silencio.registro().size(), 1);
    EXPECT_EQ(silencio.registro()[0].titulo, "Enviado") << silencio.registro()[0].mensaje.toStdString();
    const auto pdf = cups.esperar_pdf_nuevo(antes);
    ASSERT_TRUE(pdf) << cups.error().toStdString();
    const QString info = CupsPrivado::correr("/usr/bin/pdfinfo", {*pdf});
    // The word boundary keeps 10 or 12 pages from passing as 1. The ticket has to come out whole
    // on a single page.
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\b"))) << info.toStdString();
    EXPECT_TRUE(QFile::remove(*pdf));
}

TEST_F(Impresoras, Capturas) {
    if (capturas::carpeta().isEmpty()) GTEST_SKIP() << "VET_CAPTURAS not set";
    db->agregar_impresora("EPSON TM-T20", "EPSON_TM_T20", true);
    db->agregar_impresora("Oficina", "HP_LaserJet_Oficina");
    db->set_config("ticket_config", R"({"campos_extra": [{"texto": "RFC ABC123456T1A", "posicion": "arriba"},
                                                        {"texto": "Síguenos en Facebook", "posicion": "final"}]})");
    for (bool oscuro : {false, true}) {
        const QString tema = oscuro ? "oscuro" : "claro";
        // Declared before the dialogs that have it as parent, so they are destroyed first. In the
        // opposite order the parent would try to delete objects that live on the stack.
        auto fondo = capturas::fondo(oscuro);
        DialogoConfigTicket config(fondo.get(), *db);
        EXPECT_TRUE(capturas::guardar(fondo.get(), &config, "ticket_config_" + tema));
        // Each dialog is closed before the next one is captured over the same background.
        config.close();
        DialogoTicket ticket(fondo.get(), *db, prueba::venta({{"id", 1234}, {"mascota_nombre", "Firulais"}}),
                             prueba::lineas_de_muestra());
        EXPECT_TRUE(capturas::guardar(fondo.get(), &ticket, "ticket_ventana_" + tema));
        ticket.close();
        DialogoImpresoras impresoras(fondo.get(), *db);
        EXPECT_TRUE(capturas::guardar(fondo.get(), &impresoras, "ticket_impresoras_" + tema));
        impresoras.close();
    }
    // The narrow roll with the widest figures and names, as it prints.
    const QImage angosto = ticket::generar_ticket_imagen(
        "Clínica Veterinaria y Estética Canina Los Cuatro Caminos",
        prueba::venta({{"id", 1234}, {"total", 115073.49}, {"recibido", 120000.0}, {"cambio", 4926.51},
                       {"descuento_monto", 9330.28}, {"descuento_porcentaje", 7.5}, {"mascota_nombre", "Firulais"}}),
        {prueba::linea("Croqueta adulto 10kg", 12, 1234.5, 14814.0),
         prueba::linea("Alimento premium para perro adulto raza grande sabor pollo 15", 1, 99999.99, 99999.99),
         prueba::linea("Jeringa 3 ml", 100, 0.5, 50.0)},
        {{"fuente_familia", "Courier New"}, {"fuente_tamano", 20}, {"ancho_papel_px", 384}, {"escala_contenido", 100},
         {"campos_extra", nlohmann::json::parse(R"([{"texto": "RFC ABC123456T1A", "posicion": "arriba"}])")}});
    // This image comes straight from the generator, with no window or theme involved, so one copy
    // outside the loop is enough.
    EXPECT_TRUE(angosto.save(QDir(capturas::carpeta()).filePath("ticket_58mm_cifras_grandes.png")));
}
