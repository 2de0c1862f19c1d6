// Linked with one layer library taken whole: the link fails when any of its code uses a library
// the layer does not declare.
int main()
{
    return 0;
}
