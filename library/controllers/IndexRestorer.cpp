#include "library/controllers/IndexRestorer.h"

#include "library/controllers/LibrarianCollectionController.h"
#include "library/controllers/LibrarianController.h"
#include "library/models/LibrarianCollectionModel.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcIndexRestorer, "vey.tessel.controller.indexrestorer")

} // namespace

IndexRestorer::IndexRestorer(LibrarianController* libraryController) : m_libraryController(libraryController)
{
    connect(libraryController, &LibrarianController::currentCollectionControllerAboutToChange, this,
            &IndexRestorer::onCurrentCollectionControllerAboutToChange);
    connect(libraryController, &LibrarianController::selectedListPathChanged, this,
            &IndexRestorer::forgetKeyWhenEmpty);
}

void IndexRestorer::storeCurrentIndex()
{
    storeIndex(m_libraryController->selectedListPath(), m_libraryController->currentCollectionController());
}

void IndexRestorer::storeIndex(const QString& key, QObject* controller)
{
    auto* list = qobject_cast<LibrarianCollectionController*>(controller);
    if (!list || key.isEmpty())
        return;
    // A filtered list starts at its top when it is shown again.
    const int row = list->isCurrentCollectionFiltered() ? 0 : list->selectionModel()->currentIndex().row();
    qCInfo(lcIndexRestorer) << "Storing index:" << row << "with key:" << key << "of:" << controller;
    m_rows.insert(key, row);
}

void IndexRestorer::onCurrentCollectionControllerAboutToChange(QObject* from, QObject* to)
{
    storeIndex(m_libraryController->selectedListPath(), from);
    if (from)
        disconnect(from, nullptr, this, nullptr);
    if (auto* list = qobject_cast<LibrarianCollectionController*>(to))
        connect(list, &LibrarianCollectionController::currentIndexInvalid, this,
                &IndexRestorer::restoreIndex);
}

void IndexRestorer::forgetKeyWhenEmpty()
{
    auto* list =
        qobject_cast<LibrarianCollectionController*>(m_libraryController->currentCollectionController());
    if (list && list->model()->rowCount() == 0)
        m_lastRestoredKey.clear();
}

void IndexRestorer::restoreIndex()
{
    const QString key = m_libraryController->selectedListPath();
    auto* list =
        qobject_cast<LibrarianCollectionController*>(m_libraryController->currentCollectionController());
    if (list && !key.isEmpty() && key != m_lastRestoredKey) {
        const int row = std::max(0, m_rows.value(key, 0));
        qCInfo(lcIndexRestorer) << "Restoring index:" << row << "with key:" << key << "of:" << list;
        m_lastRestoredKey = key;
        list->setCurrentIndex(row);
    }
    m_lastRestoredKey = key;
}

void IndexRestorer::clear()
{
    m_rows.clear();
    m_lastRestoredKey.clear();
}
