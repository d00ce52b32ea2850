#include "viewer/document_viewer.h"

namespace pf {

void viewDocument(Console&, std::string_view, std::string_view) {}  // PLACEHOLDER

void showDocuments(Console& con) { con.endProgram(0); }  // PLACEHOLDER

}  // namespace pf
