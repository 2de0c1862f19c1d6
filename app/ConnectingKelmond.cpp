/*
 * Calls the manager's connect with the copied settings, off the GUI thread.
 */
#include "app/ConnectingKelmond.h"

#include "connection/ConnectionManager.h"

void ConnectingKelmond::run()
{
    cm().kelmond_connect(settings_, ssh_pass_);
}
