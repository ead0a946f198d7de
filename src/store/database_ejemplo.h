#pragma once
// What removing the sample catalogue does to one kind of row.
#include <QList>
#include <QString>
#include <QtGlobal>

struct PlanEjemplo {
    QString clave;            // "productos", "mascotas", "clientes", "doctores", "servicios", "proveedores"
    QList<qint64> quitar;     // active sample rows as loaded and referred to by nothing that stays
    int conservados = 0;      // active sample rows kept: edited, or referred to by a row that stays
};
