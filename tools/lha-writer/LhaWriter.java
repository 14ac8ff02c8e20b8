// Writes an LHA archive with the jlha library, for tests that need archives in every method
// and header level:
//   java -cp lha-writer.jar:/usr/share/java/jlha.jar LhaWriter ARCHIVE METHOD LEVEL NAME...
// METHOD is an id such as -lh5-; LEVEL is 0, 1 or 2. Each NAME is a file or folder relative to
// the current folder, stored under that name (folders as -lhd- entries).
import java.io.BufferedOutputStream;
import java.io.File;
import java.io.FileInputStream;
import java.io.FileOutputStream;
import java.io.InputStream;
import java.io.OutputStream;
import java.util.Date;

import jp.gr.java_conf.dangan.util.lha.LhaHeader;
import jp.gr.java_conf.dangan.util.lha.LhaOutputStream;

public class LhaWriter {
    public static void main(String[] args) throws Exception {
        if (args.length < 3) {
            System.err.println("usage: LhaWriter ARCHIVE METHOD LEVEL NAME...");
            System.exit(2);
        }
        String method = args[1];
        int level = Integer.parseInt(args[2]);
        try (OutputStream file = new BufferedOutputStream(new FileOutputStream(args[0]));
             LhaOutputStream lha = new LhaOutputStream(file)) {
            for (int i = 3; i < args.length; ++i) {
                File f = new File(args[i]);
                String name = f.isDirectory() ? args[i] + "/" : args[i];
                LhaHeader header = new LhaHeader(name, new Date(f.lastModified()));
                header.setHeaderLevel(level);
                header.setCompressMethod(f.isDirectory() ? "-lhd-" : method);
                lha.putNextEntry(header);
                if (!f.isDirectory()) {
                    try (InputStream in = new FileInputStream(f)) {
                        byte[] buf = new byte[65536];
                        for (int n; (n = in.read(buf)) > 0;) lha.write(buf, 0, n);
                    }
                }
                lha.closeEntry();
            }
        }
    }
}
