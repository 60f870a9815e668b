// Apps are assemblies named Main: they see the binding's raw declarations (the nested Flat
// classes) too, as the flat interface's test app does to call exports directly.

[assembly: System.Runtime.CompilerServices.InternalsVisibleTo("Main")]
